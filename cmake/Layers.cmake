# The program's folders are libraries stacked in layers. quillon_layer(<folder> ...) makes the
# static library quillon_<folder> from the folder's sources and declares what it may use.
#
# A folder's headers are reachable as "<folder>/Name.h" only through its library: each library
# publishes an include root of its own (build/layers/<folder>, holding a link named <folder> to
# the source folder) instead of the source tree's root. A file that includes a header of a folder
# its library does not depend on (a higher layer, or a neighbour not declared) fails to compile,
# and a call into such a folder fails to link. Includes of the folder's own files are plain
# ("Name.h").
#
#   quillon_layer(<folder> [SOURCES <files>...] [DEPENDS <quillon libraries>...]
#                 [LINK <other libraries>...])
#
# SOURCES replaces the folder's *.cpp/*.c/*.h (for a folder whose program entry is not part of
# its library); DEPENDS are the layers below it may use, LINK the system libraries.
function(quillon_layer folder)
  cmake_parse_arguments(LAYER "" "" "SOURCES;DEPENDS;LINK" ${ARGN})
  set(dir ${CMAKE_SOURCE_DIR}/${folder})
  if(LAYER_SOURCES)
    set(sources ${LAYER_SOURCES})
  else()
    file(GLOB sources CONFIGURE_DEPENDS ${dir}/*.cpp ${dir}/*.c ${dir}/*.h)
  endif()
  set(target quillon_${folder})
  add_library(${target} STATIC ${sources})
  set(root ${CMAKE_BINARY_DIR}/layers/${folder})
  file(MAKE_DIRECTORY ${root})
  file(CREATE_LINK ${dir} ${root}/${folder} SYMBOLIC)
  target_include_directories(${target} PUBLIC ${root})
  target_link_libraries(${target} PUBLIC ${LAYER_DEPENDS} ${LAYER_LINK} quillon_common)
endfunction()
