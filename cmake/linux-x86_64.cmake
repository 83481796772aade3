# Builds the Linux x86-64 library with the machine's own compilers; its tests run natively.
set(CMAKE_C_COMPILER gcc)
set(CMAKE_CXX_COMPILER g++)
