# Configures release builds (cmake -P, QV_SOURCE and QV_WORK given): each bad address of a table is
# refused with its variable's name and no other, good ones configure, and a release configured over
# a development build folder refuses each loopback value cached there, though the origins are given.
cmake_minimum_required(VERSION 3.25)
set(origins -DQV_ALLOWED_ORIGIN_1=https://chat.example.org -DQV_ALLOWED_ORIGIN_2=https://second.example.org
            -DQV_DEFAULT_SERVER_URL=https://chat.example.org)
set(good ${origins}
         -DQV_RAFFLE_HAT_URL=https://second.example.org/raffle-hat
         -DQV_BINGO_CALLER_URL=https://second.example.org/bingo-caller?room=1
         "-DQV_STUN_FALLBACK=stun:stun.example.org:3478, turn:turn.example.org:443?transport=tcp")
set(variables QV_ALLOWED_ORIGIN_1 QV_ALLOWED_ORIGIN_2 QV_DEFAULT_SERVER_URL QV_RAFFLE_HAT_URL
              QV_BINGO_CALLER_URL QV_STUN_FALLBACK)
# VARIABLE=value settings that must be refused
set(bad_cases
  "QV_ALLOWED_ORIGIN_1=http://chat.example.org"
  "QV_ALLOWED_ORIGIN_1=https://chat.example.org:8443"
  "QV_ALLOWED_ORIGIN_1=https://127.0.0.1"
  "QV_ALLOWED_ORIGIN_2=https://second.example.org/"
  "QV_ALLOWED_ORIGIN_2=https://second.example.org/api"
  "QV_ALLOWED_ORIGIN_2=https://localhost"
  "QV_DEFAULT_SERVER_URL=http://127.0.0.1:47801"
  "QV_DEFAULT_SERVER_URL=https://user@chat.example.org"
  "QV_DEFAULT_SERVER_URL=https://chat.localhost"
  "QV_RAFFLE_HAT_URL=http://127.0.0.1:47802/raffle-hat"
  "QV_RAFFLE_HAT_URL=https://second.example.org:8443/raffle-hat"
  "QV_BINGO_CALLER_URL=https://localhost/bingo-caller"
  "QV_BINGO_CALLER_URL=https://10.0.0.2/bingo-caller"
  "QV_STUN_FALLBACK=stun:127.0.0.1:3478"
  "QV_STUN_FALLBACK=stun:stun.example.org:3478,stun:[::1]:3478"
  "QV_STUN_FALLBACK=https://stun.example.org")

# Configures the source into QV_WORK, afresh or over what is there.
function(configure fresh out_result out_text)
  if(fresh)
    file(REMOVE_RECURSE "${QV_WORK}")
  endif()
  execute_process(
    COMMAND ${CMAKE_COMMAND} -S "${QV_SOURCE}" -B "${QV_WORK}" ${ARGN}
    RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output)
  set(${out_result} "${result}" PARENT_SCOPE)
  set(${out_text} "${output}" PARENT_SCOPE)
endfunction()

# Whether the configure was refused naming exactly these variables.
function(refused_naming out result text)
  set(ok TRUE)
  if(result EQUAL 0 OR NOT text MATCHES "QV_RELEASE refuses development addresses")
    set(ok FALSE)
  endif()
  foreach(variable IN LISTS variables)
    string(FIND "${text}" "  ${variable} is \"" at)
    set(named FALSE)
    if(NOT at EQUAL -1)
      set(named TRUE)
    endif()
    set(expected FALSE)
    if(variable IN_LIST ARGN)
      set(expected TRUE)
    endif()
    if(NOT named STREQUAL expected)
      set(ok FALSE)
    endif()
  endforeach()
  set(${out} ${ok} PARENT_SCOPE)
endfunction()

set(failures "")
foreach(case IN LISTS bad_cases)
  string(FIND "${case}" "=" at)
  string(SUBSTRING "${case}" 0 ${at} variable)
  configure(TRUE result text -DQV_RELEASE=ON ${good} "-D${case}")
  refused_naming(ok "${result}" "${text}" ${variable})
  if(NOT ok)
    string(APPEND failures "  ${case} was not refused by name alone (${result}):\n${text}\n")
  endif()
endforeach()

foreach(settings "good" "origins")
  configure(TRUE result text -DQV_RELEASE=ON ${${settings}})
  if(NOT result EQUAL 0)
    string(APPEND failures "  the release configure with the ${settings} addresses was refused:\n${text}\n")
  endif()
endforeach()

configure(TRUE result text)
if(result EQUAL 0)
  configure(FALSE result text -DQV_RELEASE=ON ${origins})
  refused_naming(ok "${result}" "${text}" QV_RAFFLE_HAT_URL QV_BINGO_CALLER_URL QV_STUN_FALLBACK)
  if(NOT ok)
    string(APPEND failures "  over a development folder the cached loopback values were not refused (${result}):\n${text}\n")
  endif()
else()
  string(APPEND failures "  the development configure failed:\n${text}\n")
endif()
file(REMOVE_RECURSE "${QV_WORK}")

if(failures)
  message(FATAL_ERROR "release addresses:\n${failures}")
endif()
