// A small shared object with one exported function. The unit tests open it by its path; the
// process tests put it in place of a system library, which then lacks every symbol it should have.

extern "C" __attribute__((visibility("default"))) int tavi_test_module_answer() { return 42; }
