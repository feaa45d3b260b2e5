/* A small library that the module tests load at run time. */
#define EXPORT __attribute__((visibility("default")))

EXPORT int corvane_test_add(int a, int b) { return a + b; }

EXPORT int corvane_test_value = 1234;
