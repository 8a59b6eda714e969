@echo off
rem The preview first, then one question in this window: only a yes
rem deletes the files listed. The window stays open until a key is pressed.
"%~dp0bookcull.exe" -i %*
echo.
pause
