# The arrows of docs/architecture.md, held by the build: a library of one folder of src/ sees only
# its own folder and the folders of the libraries it links, so an include that breaks an arrow does
# not compile. scripts/check-layers names such an include by file and line before the compiler does.

# A link in the build tree to a file or folder of the sources, made again when it leads elsewhere
# (a build folder reused by another checkout).
function(pk_source_link link source)
  get_filename_component(folder ${link} DIRECTORY)
  file(MAKE_DIRECTORY ${folder})
  if(IS_SYMLINK ${link})
    file(READ_SYMLINK ${link} current)
    if(current STREQUAL source)
      return()
    endif()
    file(REMOVE ${link})
  endif()
  file(CREATE_LINK ${source} ${link} SYMBOLIC)
endfunction()

# The include root of a folder of src/: a folder in the build tree holding one link, named after
# the source folder, so that "<area>/File.h" finds the file and no other folder of src/ is reachable.
function(pk_include_root out area source)
  set(root ${CMAKE_BINARY_DIR}/src/${area}/include)
  pk_source_link(${root}/${area} ${source})
  set(${out} ${root} PARENT_SCOPE)
endfunction()

# pk_area_library(<target> SOURCES <files...> [PUBLIC <libs...>] [PRIVATE <libs...>])
# The static library of the current folder of src/. PUBLIC: the libraries whose headers its own
# headers include (its users see them too); PRIVATE: those only its sources include.
function(pk_area_library target)
  cmake_parse_arguments(ARG "" "" "SOURCES;PUBLIC;PRIVATE" ${ARGN})
  get_filename_component(area ${CMAKE_CURRENT_SOURCE_DIR} NAME)
  pk_include_root(root ${area} ${CMAKE_CURRENT_SOURCE_DIR})
  add_library(${target} STATIC ${ARG_SOURCES})
  target_include_directories(${target} PUBLIC ${root})
  target_link_libraries(${target} PUBLIC ${ARG_PUBLIC} PRIVATE ${ARG_PRIVATE})
endfunction()

# pk_twins(<list> <name>...): appends <name>_win32.cpp or <name>_posix.cpp, the twin that the target
# platform compiles.
function(pk_twins out)
  if(WIN32)
    set(suffix _win32.cpp)
  else()
    set(suffix _posix.cpp)
  endif()
  set(files ${${out}})
  foreach(name ${ARGN})
    list(APPEND files ${name}${suffix})
  endforeach()
  set(${out} ${files} PARENT_SCOPE)
endfunction()
