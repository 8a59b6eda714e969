# Makes the Wine prefix the Wine tests share: `cmake -DWINE=... -DLOG=...
# [-DWINESERVER=...] -P wine_prefix.cmake`, with WINEPREFIX set. Opening a folder there does
# not start a file manager, which has no display to show on and would never
# end: it appends the path it was given to the file that BOOKCULL_OPENED
# names in the opening program's environment, so the tests can see what the
# program asked the desktop to open.
#
# Wine's helper processes live on and hold whatever output they inherited:
# output goes to LOG, never to a pipe that someone waits on.
function(wine)
  execute_process(COMMAND ${WINE} ${ARGN} RESULT_VARIABLE status OUTPUT_FILE ${LOG} ERROR_FILE ${LOG})
  set(status ${status} PARENT_SCOPE)
endfunction()

wine(wineboot -i)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "wineboot failed (${status}), see ${LOG}")
endif()
wine(reg delete "HKCR\\Folder\\shell\\open\\ddeexec" /f)
wine(reg add "HKCR\\Folder\\shell\\open\\command" /ve
     /d "C:\\windows\\system32\\cmd.exe /c echo [%1]>> \"%BOOKCULL_OPENED%\"" /f)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "cannot register the folder recorder (${status}), see ${LOG}")
endif()
# Every process of the prefix ended and the registry saved, so that a test
# may copy the prefix as it is.
if(WINESERVER)
  execute_process(COMMAND ${WINESERVER} -w RESULT_VARIABLE status OUTPUT_FILE ${LOG} ERROR_FILE ${LOG})
endif()
