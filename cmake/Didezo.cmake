# Shared build settings for every target of the project.

function(didezo_warnings target)
  target_compile_options(${target} PRIVATE -Wall -Wextra -Wpedantic -Werror=switch)
  target_compile_definitions(${target} PRIVATE QT_NO_KEYWORDS QT_USE_QSTRINGBUILDER)
  if(DIDEZO_SANITIZE)
    target_compile_options(${target} PRIVATE -fsanitize=address,undefined -fno-omit-frame-pointer
                                             -fno-sanitize-recover=undefined)
    target_link_options(${target} PRIVATE -fsanitize=address,undefined)
  endif()
endfunction()

# didezo_library(name SOURCES ... LIBS ...): one static library per source folder.
function(didezo_library name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS" ${ARGN})
  add_library(${name} STATIC ${ARG_SOURCES})
  target_include_directories(${name} PUBLIC ${CMAKE_CURRENT_SOURCE_DIR})
  target_compile_features(${name} PUBLIC cxx_std_20)
  target_link_libraries(${name} PUBLIC ${ARG_LIBS})
  didezo_warnings(${name})
  if(DIDEZO_SANITIZE)
    target_link_options(${name} INTERFACE -fsanitize=address,undefined)
  endif()
endfunction()

# didezo_test(tst_name SOURCES ... LIBS ... [LAUNCHER command...]): one QtTest executable
# registered with ctest, run headless against the offscreen platform; LAUNCHER runs it (a
# session bus of its own: ${DIDEZO_DBUS_RUN_SESSION}).
function(didezo_test name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS;LABELS;LAUNCHER" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE Qt6::Test ${ARG_LIBS})
  didezo_warnings(${name})
  add_test(NAME ${name} COMMAND ${ARG_LAUNCHER} $<TARGET_FILE:${name}>)
  set_tests_properties(${name} PROPERTIES
    ENVIRONMENT "QT_QPA_PLATFORM=offscreen;QT_LOGGING_RULES=qt.qpa.*=false"
    TIMEOUT 600
    SKIP_RETURN_CODE 77)
  if(ARG_LABELS)
    set_tests_properties(${name} PROPERTIES LABELS "${ARG_LABELS}")
  endif()
endfunction()

# Tests of what the program says over D-Bus run on a session bus of their own.
find_program(DIDEZO_DBUS_RUN_SESSION_PROGRAM dbus-run-session)
set(DIDEZO_DBUS_RUN_SESSION ${DIDEZO_DBUS_RUN_SESSION_PROGRAM} --)
if(NOT DIDEZO_DBUS_RUN_SESSION_PROGRAM)
  set(DIDEZO_DBUS_RUN_SESSION) # the tests say what is missing
endif()

# didezo_require_core_only(target): stops the configuration when anything target links, however
# indirectly, brings Qt's Gui, Widgets or D-Bus; the rooms that promise Qt's core alone call it.
function(didezo_require_core_only target)
  set(queue ${target})
  set(seen)
  while(queue)
    list(POP_FRONT queue item)
    string(REGEX REPLACE "^\\$<LINK_ONLY:(.*)>$" "\\1" item "${item}")
    if(item IN_LIST seen OR item MATCHES "^\\$<")
      continue()
    endif()
    list(APPEND seen ${item})
    if(item MATCHES "^Qt6?::(Gui|Widgets|DBus)$")
      message(FATAL_ERROR "${target} must link Qt's core alone, but reaches ${item}")
    endif()
    if(TARGET ${item})
      get_target_property(imported ${item} IMPORTED)
      get_target_property(type ${item} TYPE)
      foreach(property INTERFACE_LINK_LIBRARIES LINK_LIBRARIES)
        if(property STREQUAL LINK_LIBRARIES AND (imported OR type STREQUAL INTERFACE_LIBRARY))
          continue()
        endif()
        get_target_property(libs ${item} ${property})
        if(libs)
          list(APPEND queue ${libs})
        endif()
      endforeach()
    endif()
  endwhile()
endfunction()
