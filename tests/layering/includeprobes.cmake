# The layers as the build enforces them: a probe is one include line compiled with the include roots
# that a module's own sources have. A test builds the probe (probes are outside the default build):
# an include of a module above or beside must fail to compile for want of the header, and the
# control, an include of the same form of a module below, must compile.

# velmora_include_probe(NAME MODULE LINE COMPILES|FAILS)
function(velmora_include_probe name module line outcome)
  set(source ${CMAKE_BINARY_DIR}/layering/${name}.cpp)
  file(CONFIGURE OUTPUT ${source} CONTENT "${line}\n" @ONLY)
  add_library(layering_${name} OBJECT EXCLUDE_FROM_ALL ${source})
  target_link_libraries(layering_${name} PRIVATE velmora_${module})
  add_test(NAME layering_${name} COMMAND ${CMAKE_COMMAND} --build ${CMAKE_BINARY_DIR} --target layering_${name})
  if(outcome STREQUAL "FAILS")
    # The compiler's own words for a header it cannot find (GCC's, then clang's), so that a probe
    # failing for any other reason fails the test.
    string(REGEX MATCH "[<\"]([^>\"]+)[>\"]" quoted "${line}")
    string(REPLACE "." "\\." header "${CMAKE_MATCH_1}")
    set_tests_properties(layering_${name} PROPERTIES
      PASS_REGULAR_EXPRESSION "${header}: No such file or directory|'${header}' file not found")
  endif()
  # Each build of a probe also checks the targets it depends on: one build at a time in the tree.
  set_tests_properties(layering_${name} PROPERTIES RESOURCE_LOCK build_tree)
endfunction()

velmora_include_probe(core_includes_run core "#  include \"run/driver.hpp\"" FAILS)
velmora_include_probe(core_includes_run_angled core "#include <run/driver.hpp>" FAILS)
velmora_include_probe(core_includes_working_precision core
  "#  include \"working_precision/working_precision.hpp\"" COMPILES)
velmora_include_probe(core_includes_working_precision_angled core
  "#include <working_precision/working_precision.hpp>" COMPILES)
# Modules on one layer do not see each other.
velmora_include_probe(adsolutions_includes_reduced adsolutions "#include \"reduced/reduced.hpp\"" FAILS)
velmora_include_probe(analysis_includes_readandwrite analysis "#include \"readandwrite/results.hpp\"" FAILS)
# A module sees every module below it, also those it links through another.
velmora_include_probe(run_includes_complexbessel run "#include \"complexbessel/complexbessel.hpp\"" COMPILES)
