# Shared by both MinGW-w64 toolchains; each sets `triplet` and the processor first.
set(CMAKE_SYSTEM_NAME Windows)
# The posix thread model: the win32 one lacks std::mutex, which googletest needs.
set(CMAKE_C_COMPILER ${triplet}-gcc-posix)
set(CMAKE_CXX_COMPILER ${triplet}-g++-posix)
set(CMAKE_RC_COMPILER ${triplet}-windres)
set(CMAKE_FIND_ROOT_PATH /usr/${triplet})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
# Statically linked: the programs ship without runtime DLLs.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")
