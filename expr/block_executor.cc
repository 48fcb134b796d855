// The block executor: runs a block program over the points of a block,
// step by step, each step over every point (the arithmetic of a step over
// rows here, the functions and powers through their block forms), and the
// shadow that checks a kept block point by point.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "arith/arith.h"
#include "expr/block.h"
#include "expr/eval.h"
#include "expr/hit_counters.h"
#include "expr/operations.h"
#include "platform/platform.h"

#if defined(KURVEX_HIT_COUNTERS)
thread_local unsigned long hit_counts[HIT_COUNT];
#endif

// The arithmetic of a step over all the points of a block. The result row
// is never an operand row (each step writes a new one), which the
// compiler is told, so that it can compute several points at once; the
// loop is unrolled whole, so that a step is its loads, operations and
// stores with no loop counting around them. (Two points at once are the
// same correctly rounded operations as one at a time, with the same
// flags.)
template <double (*OPERATION)(double, double)>
static void combine_rows(const double* __restrict a_row,
                         const double* __restrict b_row,
                         double* __restrict out_row) {
  // Every row of a block starts on a boundary of 64 bytes.
  static_assert(BLOCK_POINTS * sizeof(double) % 64 == 0, "rows stay aligned");
  const auto* a =
      static_cast<const double*>(__builtin_assume_aligned(a_row, 64));
  const auto* b =
      static_cast<const double*>(__builtin_assume_aligned(b_row, 64));
  auto* out = static_cast<double*>(__builtin_assume_aligned(out_row, 64));
#pragma GCC unroll 32
  for (int i = 0; i < BLOCK_POINTS; ++i) {
    out[i] = OPERATION(a[i], b[i]);
  }
}

[[gnu::always_inline]] static inline double plain_sum(double a, double b) {
  return a + b;
}

[[gnu::always_inline]] static inline double plain_product(double a, double b) {
  return a * b;
}

[[gnu::always_inline]] static inline double subtract(double a, double b) {
  return a - b;
}

[[gnu::always_inline]] static inline double divide(double a, double b) {
  return a / b;
}

[[gnu::always_inline]] static inline double negate(double a, double) {
  return -a;
}

// '+' or '*' over a block.
// Claim: the plain operation gives every point the bits of the operation
// with the left-NaN rule when no result is a NaN, or when the left operand
// holds no NaN in any trial that is kept.
// Why: the rule chooses only between two NaN operands, whose result is a
// NaN; the block compiler derives "no NaN" from the operations' and
// functions' rows. Held by ProgramAgainstWalkOnNaNs.LeftNanWins, the
// seeded ProgramAgainstWalk and BlockShortcuts.EachIsTaken.
template <double (*PLAIN)(double, double), double (*WITH_RULE)(double, double),
          int PLAIN_HIT>
static void combine_commuting_rows(const block_step& step, const double* a,
                                   const double* b, double* out) {
  combine_rows<PLAIN>(a, b, out);
  if (!step.nan_checked) {
    count_hit(PLAIN_HIT);
    return;
  }
  if (!row_holds_nan(out)) {
    count_hit(PLAIN_HIT + 1);
    return;
  }
  count_hit(PLAIN_HIT + 2);
  combine_rows<WITH_RULE>(a, b, out);
}

// Each step computes all the points of the block, also past n, so that its
// loop has a fixed length the compiler can unroll and vectorize.
// Claim: the points past n leave the values of the first n and the trial's
// outcome as they are.
// Why: they repeat point n-1, whose reports and exceptions the trial meets
// anyway, and their values are not read. Held by the seeded
// ProgramAgainstWalk (blocks of 1 to 64 points) and BlockShortcuts.EachIsTaken.
void evaluate_block(const section_program& program, block_program& block,
                    const double* xs, double* ys, int n) {
  if (!block.ready) {
    compile_block(program, block);
  }
  auto& registers = block.registers;
  if (n == BLOCK_POINTS) {
    std::memcpy(registers[X_REGISTER], xs, sizeof registers[X_REGISTER]);
  } else {
    count_hit(HIT_SHORT_BLOCK);
    for (int i = 0; i < BLOCK_POINTS; ++i) {
      registers[X_REGISTER][i] = xs[i < n ? i : n - 1];
    }
  }
  for (int s = 0; s < block.step_count; ++s) {
    const block_step& step = block.steps[s];
    const double* a = registers[step.left];
    const double* b = registers[step.right];
    double* out = registers[step.result];
    switch (step.operation) {
    case OP_ADD:
      combine_commuting_rows<plain_sum, add, HIT_ADD_PLAIN>(step, a, b, out);
      break;
    case OP_SUBTRACT:
      combine_rows<subtract>(a, b, out);
      break;
    case OP_MULTIPLY:
      combine_commuting_rows<plain_product, multiply, HIT_MULTIPLY_PLAIN>(
          step, a, b, out);
      break;
    case OP_DIVIDE:
      combine_rows<divide>(a, b, out);
      break;
    case OP_MODULO:
      modulo_of_block(a, b, out);
      break;
    case OP_POWER:
      if (step.right != X_REGISTER && step.right < block.constant_count) {
        raise_block_to_constant_power(a, b[0], out);
      } else {
        raise_block_to_power(a, b, out);
      }
      break;
    case OP_NEGATE:
      combine_rows<negate>(a, a, out);
      break;
    default:
      apply_function_to_block(step.function, a, out);
      break;
    }
  }
  const double* value = registers[block.result];
  if (n == BLOCK_POINTS) {
    std::memcpy(ys, value, sizeof registers[X_REGISTER]);
  } else {
    for (int i = 0; i < n; ++i) {
      ys[i] = value[i];
    }
  }
}

// --- the shadow of a kept block

namespace {

// One point of a kept block, computed again on registers of its own.
struct shadow_point {
  const section_program* program;
  double* registers;
  double x;
  double value;
};

}  // namespace

static void compute_shadow_point(void* data) {
  shadow_point& point = *static_cast<shadow_point*>(data);
  point.value = run_steps_at(*point.program, point.registers, point.x);
}

// Writes what differs on standard error and ends the process by SIGABRT.
[[noreturn]] static void shadow_differs(const char* what, double x,
                                        double block_value,
                                        double point_value) {
  char line[192];
  int length = std::snprintf(
      line, sizeof line,
      "kurvex: shadow of a kept block: %s at X = %a (bits %016llx): block "
      "%016llx, point %016llx\r\n",
      what, x, static_cast<unsigned long long>(bits_of(x)),
      static_cast<unsigned long long>(bits_of(block_value)),
      static_cast<unsigned long long>(bits_of(point_value)));
  if (write_bytes(STANDARD_ERROR, line, static_cast<std::size_t>(length)) < 0) {
    // ending is what matters
  }
  std::abort();
}

void check_block_by_points(const section_program& program, const double* xs,
                           const double* ys, int n) {
  double registers[PROGRAM_REGISTER_LIMIT];
  for (int r = ZERO_REGISTER; r < program.constant_count; ++r) {
    registers[r] = program.constants[r];
  }
  for (int i = 0; i < n; ++i) {
    shadow_point point = { &program, registers, xs[i], 0.0 };
    if (!run_protected(compute_shadow_point, &point)) {
      shadow_differs("the point alone would report", xs[i], ys[i], 0.0);
    }
    if (bits_of(point.value) != bits_of(ys[i])) {
      shadow_differs("the bits differ", xs[i], ys[i], point.value);
    }
  }
}
