# Compiler launcher, linker, debug information and warnings shared by every
# target of the project. What each setting buys is in docs/ARCHITECTURE.md
# ("Build budget"); scripts/build-cost.sh shows what a build cost.

# The compiler cache. A clone of the same commit in another folder must take
# its objects from the cache, so nothing that is hashed may name the folder:
# - base_dir = the checkout: the cache rewrites absolute paths under it into
#   paths relative to the build folder before hashing (and compiles with those,
#   so __FILE__ and the debug information name relative paths too);
# - hash_dir off: the working directory is not hashed even with debug
#   information; the file prefix map below keeps it out of the objects;
# - sloppiness pch_defines,time_macros: needed to cache precompiled headers and
#   their users; include_file_mtime/ctime: a header freshly checked out or
#   generated a moment ago is still looked up in the cache.
# No compile definition may carry a path of the checkout or the build folder
# except in a file of its own (set_source_files_properties), which is then the
# only compilation that misses in another folder.
find_program(CCACHE_PROGRAM ccache)
if(CCACHE_PROGRAM AND NOT CMAKE_CXX_COMPILER_LAUNCHER)
  set(CMAKE_CXX_COMPILER_LAUNCHER
    env CCACHE_BASEDIR=${PROJECT_SOURCE_DIR} CCACHE_NOHASHDIR=true
        CCACHE_SLOPPINESS=pch_defines,time_macros,include_file_mtime,include_file_ctime
        ${CCACHE_PROGRAM})
endif()
add_compile_options(-ffile-prefix-map=${PROJECT_SOURCE_DIR}/=)

# Debug information at level 1: function names, files and lines (readable
# backtraces and gdb's bt), without the types and locals of -g, which cost a
# sixth of the compile time and most of the object size.
# Precompiled headers for the test binaries and the business layer.
option(KO_PCH "Precompiled headers for the test binaries and the business layer" ON)

option(KO_FULL_DEBUG_INFO "Full debug information (-g) instead of -g1" OFF)
if(NOT KO_FULL_DEBUG_INFO)
  string(REGEX REPLACE "(^| )-g( |$)" "\\1-g1\\2" CMAKE_CXX_FLAGS_DEBUG "${CMAKE_CXX_FLAGS_DEBUG}")
  string(REGEX REPLACE "(^| )-g( |$)" "\\1-g1\\2" CMAKE_CXX_FLAGS_RELWITHDEBINFO
    "${CMAKE_CXX_FLAGS_RELWITHDEBINFO}")
endif()

# The linker: mold where installed (Debian's mold), else lld, else the default.
find_program(KO_MOLD mold)
find_program(KO_LLD ld.lld)
if(KO_MOLD)
  add_link_options(-fuse-ld=mold)
elseif(KO_LLD)
  add_link_options(-fuse-ld=lld)
endif()

add_library(ko_warnings INTERFACE)
target_compile_options(ko_warnings INTERFACE -Wall -Wextra -Wno-unused-parameter)

option(KO_SANITIZE "Build with AddressSanitizer and UndefinedBehaviorSanitizer" OFF)
if(KO_SANITIZE)
  add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer)
  add_link_options(-fsanitize=address,undefined)
endif()
option(KO_TSAN "Build with ThreadSanitizer" OFF)
if(KO_TSAN)
  add_compile_options(-fsanitize=thread)
  add_link_options(-fsanitize=thread)
endif()

# The fuzz tree (make fuzz): every source, libraries included, carries
# libFuzzer's coverage counters and comparison hooks and the AddressSanitizer
# and UndefinedBehaviorSanitizer checks, so the fuzzer steers by the code it
# tests and a memory error inside a library stops the run. Any undefined
# behaviour aborts instead of printing and going on. The harnesses add
# -fsanitize=fuzzer for libFuzzer's main (fuzz/CMakeLists.txt); the other
# programs of the tree link the sanitizer runtimes alone.
option(KO_BUILD_FUZZ "Build the libFuzzer targets (clang only)" OFF)
if(KO_BUILD_FUZZ)
  if(NOT CMAKE_CXX_COMPILER_ID MATCHES "Clang")
    message(FATAL_ERROR "fuzz targets need clang (make fuzz sets it)")
  endif()
  add_compile_options(-fsanitize=fuzzer-no-link,address,undefined -fno-sanitize-recover=undefined
                      -fno-omit-frame-pointer)
  add_link_options(-fsanitize=address,undefined)
endif()

include(KoUnity)
