/* Doubles are evaluated as doubles on every target built here. */
#define math_narrow_eval(x) (x)
