// Undefined behaviour ends a fuzz run as a crash would, so that the fuzzer
// reports it and keeps the input, however the target is started.
extern "C" const char* __ubsan_default_options() { return "halt_on_error=1:print_stacktrace=1"; }
