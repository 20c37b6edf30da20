# Shared settings for the project's own targets.

set(KARVO_PCH_HEADERS
  <QObject> <QString> <QStringList> <QByteArray> <QList> <QHash> <QMap> <QVariant>
  <QJsonObject> <QJsonArray> <QJsonDocument> <QJsonValue> <QDateTime> <QPointer>
  <QTimer> <QUrl> <QDebug> <optional> <memory> <functional> <vector> <string>
  <qcorotask.h>)

function(karvo_target_defaults target)
  target_compile_options(${target} PRIVATE -Wall -Wextra -Werror -Wno-error=deprecated-declarations)
  # GCC's optimiser reports std::optional members as "maybe uninitialized" where they are not; in an
  # optimised build that stays a warning, so a false report never stops the build.
  target_compile_options(${target} PRIVATE $<$<CONFIG:Release,RelWithDebInfo,MinSizeRel>:-Wno-error=maybe-uninitialized>)
  target_compile_definitions(${target} PRIVATE QT_NO_KEYWORDS QT_NO_CAST_FROM_BYTEARRAY)
  if(KARVO_UNITY_BUILD)
    # In a batch every source is an included file, so GCC takes a coroutine frame or a class
    # holding a type of the source's own anonymous namespace for a header's, which it is not.
    target_compile_options(${target} PRIVATE -Wno-subobject-linkage)
  endif()
  if(KARVO_SANITIZE)
    # Undefined behaviour stops the program, so a test that hits it fails instead of printing a line.
    target_compile_options(${target} PRIVATE -fsanitize=address,undefined -fno-sanitize-recover=undefined
                                             -fno-omit-frame-pointer)
    target_link_options(${target} PRIVATE -fsanitize=address,undefined -fno-sanitize-recover=undefined)
  endif()
endfunction()

# Collects the .cpp files below the given folders (relative to src/).
function(karvo_collect_sources out)
  set(files)
  foreach(dir IN LISTS ARGN)
    file(GLOB_RECURSE found CONFIGURE_DEPENDS
      "${PROJECT_SOURCE_DIR}/src/${dir}/*.cpp" "${PROJECT_SOURCE_DIR}/src/${dir}/*.h")
    list(APPEND files ${found})
  endforeach()
  set(${out} ${files} PARENT_SCOPE)
endfunction()

# A library made of every source below the given folders of src/.
# Folders that have no sources yet give an interface library, so that the
# layers link the same way from the first commit on.
function(karvo_add_layer target)
  cmake_parse_arguments(ARG "" "" "DIRS;EXCLUDE;LINK" ${ARGN})
  karvo_collect_sources(sources ${ARG_DIRS})
  foreach(pattern IN LISTS ARG_EXCLUDE)
    list(FILTER sources EXCLUDE REGEX "${pattern}")
  endforeach()
  set(cpp ${sources})
  list(FILTER cpp INCLUDE REGEX "\\.cpp$")
  if(cpp)
    add_library(${target} STATIC ${sources})
    target_include_directories(${target} PUBLIC "${PROJECT_SOURCE_DIR}/src" "${PROJECT_BINARY_DIR}/generated")
    target_link_libraries(${target} PUBLIC ${ARG_LINK})
    karvo_target_defaults(${target})
    target_precompile_headers(${target} PRIVATE ${KARVO_PCH_HEADERS})
  else()
    add_library(${target} INTERFACE)
    target_include_directories(${target} INTERFACE "${PROJECT_SOURCE_DIR}/src" "${PROJECT_BINARY_DIR}/generated")
    target_link_libraries(${target} INTERFACE ${ARG_LINK})
  endif()
endfunction()

# A module of the client: a library made of every source below one folder of src/, loaded on first use from
# KARVO_MODULE_DIR beside the programs (set by the caller) and installed there. It leaves the client's own symbols
# it uses to the program that loads it: every program linking the HOST layer exports those named in the folder's
# host_symbols.list, and only those; the HOST layer is not built before the module.
function(karvo_add_module target)
  cmake_parse_arguments(ARG "" "DIR;HOST" "LINK" ${ARGN})
  karvo_collect_sources(sources ${ARG_DIR})
  add_library(${target} MODULE ${sources})
  target_include_directories(${target} PRIVATE "${PROJECT_SOURCE_DIR}/src" "${PROJECT_BINARY_DIR}/generated")
  target_link_libraries(${target} PRIVATE ${ARG_LINK})
  karvo_target_defaults(${target})
  set_target_properties(${target} PROPERTIES LIBRARY_OUTPUT_DIRECTORY "${CMAKE_CURRENT_BINARY_DIR}/${KARVO_MODULE_DIR}")
  install(TARGETS ${target} LIBRARY DESTINATION "${CMAKE_INSTALL_LIBDIR}/karvo")
  add_dependencies(${ARG_HOST} ${target})
  target_link_options(${ARG_HOST} INTERFACE
    "LINKER:--dynamic-list=${PROJECT_SOURCE_DIR}/src/${ARG_DIR}/host_symbols.list")
endfunction()
