# Fails when a file below mgmtapi/core/ includes a header of the subsystems
# above it: those fill the core's rows by registration, never the other way.
#   cmake -DSOURCE_ROOT=<project> -P core_includes.cmake
file(GLOB_RECURSE core_files "${SOURCE_ROOT}/mgmtapi/core/*.h" "${SOURCE_ROOT}/mgmtapi/core/*.cc")
set(upward "")
foreach(path IN LISTS core_files)
  file(STRINGS "${path}" lines REGEX "^[ \t]*#[ \t]*include[ \t]*[\"<]mgmtapi/(objects|hooks|validators|conversion)/")
  foreach(line IN LISTS lines)
    file(RELATIVE_PATH shown "${SOURCE_ROOT}" "${path}")
    string(STRIP "${line}" line)
    list(APPEND upward "${shown}: ${line}")
  endforeach()
endforeach()
if(upward)
  list(JOIN upward "\n  " listed)
  message(FATAL_ERROR "The core includes headers of the subsystems above it:\n  ${listed}")
endif()
