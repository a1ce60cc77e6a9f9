// RunError: a run-time error on its way to the interpreter's recovery point.
// Statement handlers and built-in functions raise it; the few low-level
// operations that must raise at once (an invalid file slot) do too.
#ifndef KR_BASE_RUN_ERROR_H_
#define KR_BASE_RUN_ERROR_H_

namespace kr {

struct RunError {
  int code;  // 1-165, see base/error_code.h
};

[[noreturn]] inline void Raise(int code) { throw RunError{code}; }

}  // namespace kr

#endif  // KR_BASE_RUN_ERROR_H_
