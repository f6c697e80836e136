# Runs layers.cmake over trees of one source each, a table of includes it must
# refuse (from a layer above, from one beside, from the top of src/) and of
# includes it must let through, so that the check of src/ is known to fail
# where it should.
#   cmake -DLAYERS=<layers.cmake> -DBELOW=<build>/layers_below.cmake
#         -DWORK_DIR=<empty folder to use> -P layers_cases.cmake
cmake_minimum_required(VERSION 3.25)

# source | header it includes | refused or allowed
set(cases
  "pipeline/progress.cpp|console/text.hpp|refused"
  "pipeline/pipeline.hpp|console/listing.hpp|refused"
  "console/dialogue.cpp|pipeline/pipeline.hpp|refused"
  "solver/sweep.hpp|format/general6.hpp|refused"
  "host/host.hpp|console/text.hpp|refused"
  "pipeline/pipeline.cpp|run.hpp|refused"
  "machine/sync.hpp|host/host.hpp|refused"
  "machine/cores.cpp|io/stream.hpp|refused"
  "console/dialogue.cpp|machine/sync.hpp|refused"
  "pipeline/progress.hpp|host/host.hpp|allowed"
  "pipeline/pipeline.hpp|solver/listing.hpp|allowed"
  "console/dialogue.hpp|host/host.hpp|allowed"
  "format/general6.cpp|solver/listing.hpp|allowed"
  "pipeline/signal.hpp|machine/sync.hpp|allowed"
  "host/linux_host.cpp|machine/cores.hpp|allowed"
  "pipeline/parallel.cpp|ring.hpp|allowed"
)

set(failures "")
set(index 0)
foreach(case IN LISTS cases)
  string(REPLACE "|" ";" fields "${case}")
  list(GET fields 0 source)
  list(GET fields 1 header)
  list(GET fields 2 expected)
  math(EXPR index "${index} + 1")
  set(tree ${WORK_DIR}/${index})
  file(REMOVE_RECURSE ${tree})
  file(WRITE ${tree}/${source} "#include \"${header}\"\n")
  # A header named without a folder is the source's neighbour, where there is one.
  if(NOT header MATCHES "/")
    get_filename_component(folder ${source} DIRECTORY)
    if(NOT header STREQUAL "run.hpp")
      file(WRITE ${tree}/${folder}/${header} "")
    endif()
  endif()
  execute_process(COMMAND ${CMAKE_COMMAND} -DSOURCE_DIR=${tree} -DBELOW=${BELOW} -P ${LAYERS}
                  RESULT_VARIABLE result OUTPUT_VARIABLE out ERROR_VARIABLE err)
  string(FIND "${err}" "${source} includes \"${header}\"" named)
  if(expected STREQUAL "refused" AND (result EQUAL 0 OR named EQUAL -1))
    string(APPEND failures "  ${source} including \"${header}\" passed, or was not named\n")
  elseif(expected STREQUAL "allowed" AND NOT result EQUAL 0)
    string(APPEND failures "  ${source} including \"${header}\" was refused:\n${err}\n")
  endif()
endforeach()

if(failures)
  message(FATAL_ERROR "the layer check is wrong:\n${failures}")
endif()
message(STATUS "the layer check refuses and allows each include as it should")
