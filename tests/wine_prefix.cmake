# Makes the Wine prefix the Wine tests share: `cmake -DWINE=... -DOPENED=...
# -DOPENED_DOS=... -DLOG=... -P wine_prefix.cmake`, with WINEPREFIX set.
# Opening a folder there appends the path it was given to the file OPENED
# (OPENED_DOS is its Windows name), emptied here first, instead of
# starting a file manager, which has no display to show on and would never
# end; so the tests can see what the program asked the desktop to open.
#
# Wine's helper processes live on and hold whatever output they inherited:
# output goes to LOG, never to a pipe that someone waits on.
function(wine)
  execute_process(COMMAND ${WINE} ${ARGN} RESULT_VARIABLE status OUTPUT_FILE ${LOG} ERROR_FILE ${LOG})
  set(status ${status} PARENT_SCOPE)
endfunction()

file(WRITE ${OPENED} "")
wine(wineboot -i)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "wineboot failed (${status}), see ${LOG}")
endif()
wine(reg delete "HKCR\\Folder\\shell\\open\\ddeexec" /f)
wine(reg add "HKCR\\Folder\\shell\\open\\command" /ve
     /d "C:\\windows\\system32\\cmd.exe /c echo [%1]>> \"${OPENED_DOS}\"" /f)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "cannot register the folder recorder (${status}), see ${LOG}")
endif()
