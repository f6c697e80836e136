# Fails when a source file includes a header of a layer that is not below its
# own: one above it, or one beside it. The layers, from the bottom: solver,
# format, io, machine (which needs nothing of ours), host, then console and
# pipeline side by side, neither including the other, and only the pipeline
# the machine; the run flow (run.cpp, main.cpp) at the top of src/ may include
# any of them.
#   cmake -DSOURCE_DIR=<src> -DBELOW=<build>/layers_below.cmake -P layers.cmake
# BELOW is what src/CMakeLists.txt writes from the libraries' links: the layers
# in `layers`, and what each layer's sources may include besides their own
# layer in `below_<layer>`.
cmake_minimum_required(VERSION 3.25)
include(${BELOW})

set(violations "")
foreach(layer IN LISTS layers)
  file(GLOB files ${SOURCE_DIR}/${layer}/*.hpp ${SOURCE_DIR}/${layer}/*.cpp)
  foreach(file IN LISTS files)
    file(STRINGS ${file} includes REGEX "^[ \t]*#[ \t]*include[ \t]*\"")
    foreach(line IN LISTS includes)
      string(REGEX REPLACE "^[ \t]*#[ \t]*include[ \t]*\"([^\"]*)\".*" "\\1" header "${line}")
      if(header MATCHES "^([^/]+)/")
        set(folder ${CMAKE_MATCH_1})
      else()
        set(folder "")  # beside the file: its own layer, or the top of src/
        if(NOT EXISTS ${SOURCE_DIR}/${layer}/${header})
          set(folder top)
        endif()
      endif()
      if(folder STREQUAL "" OR folder STREQUAL layer OR folder IN_LIST below_${layer})
        continue()
      endif()
      file(RELATIVE_PATH name ${SOURCE_DIR} ${file})
      string(APPEND violations "  ${name} includes \"${header}\"\n")
    endforeach()
  endforeach()
endforeach()

if(violations)
  message(FATAL_ERROR "headers included from a layer that is not below:\n${violations}")
endif()
message(STATUS "every layer includes only itself and the layers below it")
