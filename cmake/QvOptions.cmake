# Warnings, sanitizers, ccache and the helper that every folder uses to collect its sources.

find_program(QV_CCACHE ccache)
if(QV_CCACHE)
  set(CMAKE_C_COMPILER_LAUNCHER ${QV_CCACHE})
  set(CMAKE_CXX_COMPILER_LAUNCHER ${QV_CCACHE})
endif()

add_compile_options(-Wall -Wextra)

set(QV_SANITIZERS)
if(QV_SANITIZE OR QV_BUILD_FUZZ)
  set(QV_SANITIZERS address,undefined)
endif()
if(QV_BUILD_FUZZ)
  # Every library is instrumented for coverage; only the fuzz programs link libFuzzer's main.
  add_compile_options(-fsanitize=fuzzer-no-link)
endif()
if(QV_SANITIZERS)
  add_compile_options(-fsanitize=${QV_SANITIZERS} -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
  add_link_options(-fsanitize=${QV_SANITIZERS})
endif()

# qv_collect_sources(VAR DIR...): every .cpp below the given folders. Each folder owns its sources,
# so adding a file never means editing a shared list.
function(qv_collect_sources var)
  set(result)
  foreach(dir ${ARGN})
    file(GLOB_RECURSE found CONFIGURE_DEPENDS ${dir}/*.cpp)
    list(APPEND result ${found})
  endforeach()
  set(${var} ${result} PARENT_SCOPE)
endfunction()

# qv_hidden_visibility(TARGET): a plug-in shared library whose only visible symbols are the ones it exports.
function(qv_hidden_visibility target)
  set_target_properties(${target} PROPERTIES
    CXX_VISIBILITY_PRESET hidden
    VISIBILITY_INLINES_HIDDEN ON)
endfunction()
