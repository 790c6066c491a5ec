// The translation unit of the target that builds the test programs' precompiled header (tests/CMakeLists.txt):
// the header is all it compiles.
