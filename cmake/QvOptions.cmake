# Warnings, sanitizers, ccache and the helpers that give targets their include roots and visibility.

find_program(QV_CCACHE ccache)
if(QV_CCACHE)
  set(CMAKE_C_COMPILER_LAUNCHER ${QV_CCACHE})
  set(CMAKE_CXX_COMPILER_LAUNCHER ${QV_CCACHE})
endif()

add_compile_options(-Wall -Wextra)

# A program or library records only the shared libraries it calls itself: each one named but unused costs
# every start the loading and symbol resolution of it and of what it links.
add_link_options(LINKER:--as-needed)
# Relative relocations packed as bitmaps (DT_RELR): the loader reads a few hundred bytes instead of some
# hundred kilobytes of relocation records at every start. Linkers and C libraries too old for it go without.
include(CheckLinkerFlag)
# lld links the sanitized libraries and test programs in a third to a quarter of the default linker's time. It is
# taken where it is installed and can pack relative relocations too (lld 15 and later; Debian 12 has its
# lld-15 package beside an older lld); otherwise the default linker links.
set(QV_LINKER)
foreach(lld IN ITEMS lld lld-19 lld-18 lld-17 lld-16 lld-15)
  string(MAKE_C_IDENTIFIER "QV_LINKER_${lld}_PACKS_RELOCS" packs)
  check_linker_flag(CXX "-fuse-ld=${lld};LINKER:--fatal-warnings;LINKER:-z,pack-relative-relocs" ${packs})
  if(${packs})
    set(QV_LINKER ${lld})
    break()
  endif()
endforeach()
if(QV_LINKER)
  add_link_options(-fuse-ld=${QV_LINKER} LINKER:-z,pack-relative-relocs)
else()
  check_linker_flag(CXX LINKER:-z,pack-relative-relocs QV_LINKER_PACKS_RELOCS)
  if(QV_LINKER_PACKS_RELOCS)
    add_link_options(LINKER:-z,pack-relative-relocs)
  endif()
endif()

set(QV_SANITIZERS)
if(QV_SANITIZE OR QV_BUILD_FUZZ)
  set(QV_SANITIZERS address,undefined)
endif()
if(QV_SANITIZERS)
  # -O1: the sanitizers' checks stay whole and their reports readable, while the tests and the fuzz
  # programs run two to seven times as many inputs in their time as unoptimised code does. The test programs'
  # own code, which spends little time of its own, is compiled without optimisation (tests/CMakeLists.txt).
  add_compile_options(-fsanitize=${QV_SANITIZERS} -fno-omit-frame-pointer -fno-sanitize-recover=undefined -O1)
  add_link_options(-fsanitize=${QV_SANITIZERS})
endif()

# qv_fuzz_coverage(TARGET): in a build with the fuzz targets, TARGET's code records the coverage that guides
# the fuzzer. Only the libraries that the fuzz targets exercise take it (the targets themselves are built
# with -fsanitize=fuzzer): the tests and the programs compile without it, which costs a fifth to two
# fifths of each compile. Their code links the instrumented libraries as it links any other.
function(qv_fuzz_coverage target)
  if(QV_BUILD_FUZZ)
    target_compile_options(${target} PRIVATE -fsanitize=fuzzer-no-link)
  endif()
endfunction()

# qv_include_root(TARGET SCOPE SPELLING FOLDER): adds FOLDER to TARGET's own include root, a folder of the
# build tree that holds nothing but symbolic links, reachable as "SPELLING/...". A consumer then sees the
# headers of the targets it links and no other folder of the tree.
function(qv_include_root target scope spelling folder)
  set(root ${CMAKE_BINARY_DIR}/include/${target})
  get_filename_component(parent ${root}/${spelling} DIRECTORY)
  file(MAKE_DIRECTORY ${parent})
  file(CREATE_LINK ${folder} ${root}/${spelling} SYMBOLIC)
  target_include_directories(${target} ${scope} ${root})
endfunction()

# qv_hidden_visibility(TARGET): a library whose only visible symbols are the ones its code marks for export.
function(qv_hidden_visibility target)
  set_target_properties(${target} PROPERTIES
    CXX_VISIBILITY_PRESET hidden
    VISIBILITY_INLINES_HIDDEN ON)
endfunction()
