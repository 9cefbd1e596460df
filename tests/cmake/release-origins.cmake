# Configures a release build with each origin of a table in turn (cmake -P, QV_SOURCE and QV_WORK
# given): the bad ones are refused with the variable's name, the good one configures.
set(good_1 "https://chat.example.org")
set(good_2 "https://second.example.org")
# VARIABLE=value settings that must be refused
set(bad_cases
  "QV_ALLOWED_ORIGIN_1=http://chat.example.org"
  "QV_ALLOWED_ORIGIN_1=https://chat.example.org:8443"
  "QV_ALLOWED_ORIGIN_2=https://second.example.org/"
  "QV_ALLOWED_ORIGIN_2=https://second.example.org/api"
  "QV_DEFAULT_SERVER_URL=http://127.0.0.1:47801"
  "QV_DEFAULT_SERVER_URL=https://user@chat.example.org")

function(configure_release out_result out_text)
  file(REMOVE_RECURSE "${QV_WORK}")
  execute_process(
    COMMAND ${CMAKE_COMMAND} -S "${QV_SOURCE}" -B "${QV_WORK}" -DQV_RELEASE=ON ${ARGN}
    RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output)
  file(REMOVE_RECURSE "${QV_WORK}")
  set(${out_result} "${result}" PARENT_SCOPE)
  set(${out_text} "${output}" PARENT_SCOPE)
endfunction()

set(failures "")
foreach(case IN LISTS bad_cases)
  string(FIND "${case}" "=" at)
  string(SUBSTRING "${case}" 0 ${at} variable)
  math(EXPR at "${at} + 1")
  string(SUBSTRING "${case}" ${at} -1 value)
  set(args -DQV_ALLOWED_ORIGIN_1=${good_1} -DQV_ALLOWED_ORIGIN_2=${good_2} -DQV_DEFAULT_SERVER_URL=${good_1})
  list(APPEND args -D${variable}=${value})
  configure_release(result text ${args})
  if(result EQUAL 0 OR NOT text MATCHES "QV_RELEASE needs https origins without a port or path:[ \n]+${variable}[ \n]+is")
    string(APPEND failures "  ${variable}=${value} was not refused (${result}):\n${text}\n")
  endif()
endforeach()

configure_release(result text -DQV_ALLOWED_ORIGIN_1=${good_1} -DQV_ALLOWED_ORIGIN_2=${good_2}
                  -DQV_DEFAULT_SERVER_URL=${good_1})
if(NOT result EQUAL 0)
  string(APPEND failures "  the https origins were refused:\n${text}\n")
endif()

if(failures)
  message(FATAL_ERROR "release origins:\n${failures}")
endif()
