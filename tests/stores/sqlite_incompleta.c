/* A library with eight of the nine SQLite entry points the loader needs: no sqlite3_errmsg. */
int sqlite3_open_v2(void) {
    return 1;
}
int sqlite3_exec(void) {
    return 1;
}
int sqlite3_prepare_v2(void) {
    return 1;
}
int sqlite3_step(void) {
    return 1;
}
int sqlite3_finalize(void) {
    return 1;
}
int sqlite3_close_v2(void) {
    return 1;
}
long long sqlite3_column_int64(void) {
    return 0;
}
const char* sqlite3_column_text(void) {
    return 0;
}
