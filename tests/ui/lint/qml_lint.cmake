# cmake -DQMLLINT=... -DIMPORT_DIRS=... -DRESOURCES_DIR=... -DFILES=... [-DEXPECT=<regex>]
#       -P qml_lint.cmake
# Runs qmllint over FILES with the module's import paths and its resource files, with every kind
# of warning that points at a fault (unqualified access, unknown properties and types, type
# mismatches, deprecated use, failed imports, required properties, bad signal handlers) set to
# fail. Without EXPECT the files must pass; with EXPECT, qmllint
# must fail and say something matching EXPECT (this is how the check itself is checked).
foreach(_var QMLLINT IMPORT_DIRS RESOURCES_DIR FILES)
    if(NOT DEFINED ${_var})
        message(FATAL_ERROR "qml_lint.cmake: ${_var} is not set")
    endif()
endforeach()

set(_args --bare
    --unqualified warning --property warning --type warning --deprecated warning
    --import warning --required warning --signal warning --alias warning --with warning
    --inheritance-cycle warning --deferred-property-id warning)
foreach(_dir IN LISTS IMPORT_DIRS)
    list(APPEND _args -I ${_dir})
endforeach()
file(GLOB _resources ${RESOURCES_DIR}/*.qrc)
foreach(_resource IN LISTS _resources)
    list(APPEND _args --resource ${_resource})
endforeach()

execute_process(COMMAND ${QMLLINT} ${_args} ${FILES}
    RESULT_VARIABLE _rc OUTPUT_VARIABLE _out ERROR_VARIABLE _out)
list(LENGTH FILES _count)

if(DEFINED EXPECT)
    if(_rc EQUAL 0)
        message(FATAL_ERROR "qmllint passed ${FILES}, which it should have refused:\n${_out}")
    endif()
    if(NOT _out MATCHES "${EXPECT}")
        message(FATAL_ERROR "qmllint failed, but not with \"${EXPECT}\":\n${_out}")
    endif()
    message(STATUS "qmllint refused the fixture as expected")
elseif(NOT _rc EQUAL 0)
    message(FATAL_ERROR "qmllint found faults in the QML files (exit code ${_rc}):\n${_out}")
else()
    message(STATUS "qmllint: ${_count} QML files clean")
endif()
