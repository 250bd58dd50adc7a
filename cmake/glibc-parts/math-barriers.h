/* The C library's barriers that keep the compiler from moving or dropping a
   computation made for its effect on the floating-point status. */
#define math_opt_barrier(x) ({ __typeof(x) __x = (x); __asm__("" : "+x"(__x)); __x; })
#define math_force_eval(x) ({ __typeof(x) __x = (x); __asm__ __volatile__("" : : "x"(__x)); })
