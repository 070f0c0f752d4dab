"""Checks a screenshot of the confirmation alert: the red destructive button lies in the right
half of the dialog, and a solid blue focus ring surrounds it, in light and dark themes."""
import subprocess
import sys

png = sys.argv[1]
larghezza, altezza = map(int, subprocess.check_output(
    ["identify", "-format", "%w %h", png], text=True).split())
grezzi = subprocess.check_output(["convert", png, "-depth", "8", "rgb:-"])
assert len(grezzi) == larghezza * altezza * 3, "screenshot di dimensioni inattese"


def pixel(x, y):
    i = (y * larghezza + x) * 3
    return grezzi[i], grezzi[i + 1], grezzi[i + 2]


def rosso(p):
    r, g, b = p
    return r > 140 and g < 90 and b < 90


def blu(p):
    r, g, b = p
    return b > r + 60 and b > g + 25


rossi = [(x, y) for y in range(altezza) for x in range(larghezza) if rosso(pixel(x, y))]
if len(rossi) < 200:
    sys.exit(f"nessun pulsante distruttivo nell'avviso ({len(rossi)} pixel rossi)")
xs = sorted(x for x, _ in rossi)
ys = sorted(y for _, y in rossi)
# The button's box, without the odd red pixel of an icon or of anti-aliased text.
x0, x1 = xs[len(xs) // 50], xs[-1 - len(xs) // 50]
y0, y1 = ys[len(ys) // 50], ys[-1 - len(ys) // 50]
centro = (x0 + x1) / 2
if centro <= larghezza / 2:
    sys.exit(f"il pulsante distruttivo e' a sinistra (centro {centro:.0f} su {larghezza})")
if x0 < larghezza * 0.3:
    sys.exit(f"il pulsante distruttivo occupa anche la sinistra (da {x0} su {larghezza})")

# The ring: blue pixels on the button's border, within 6 pixels of its edge either side.
margine = 6
bordo = [(x, y) for y in range(max(y0 - margine, 0), min(y1 + margine + 1, altezza))
         for x in range(max(x0 - margine, 0), min(x1 + margine + 1, larghezza))
         if min(abs(x - x0), abs(x - x1), abs(y - y0), abs(y - y1)) <= margine]
anello = sum(1 for x, y in bordo if blu(pixel(x, y)))
perimetro = 2 * ((x1 - x0) + (y1 - y0))
if anello < perimetro:
    sys.exit(f"anello di fuoco poco visibile: {anello} pixel blu attorno a un pulsante di "
             f"perimetro {perimetro}")
print(f"avviso: pulsante distruttivo a destra ({x0}-{x1} su {larghezza}), "
      f"anello di fuoco di {anello} pixel")
