@echo off
rem The launcher script of mirtGUI. mirtGUI starts it hidden as
rem   "<its directory>\backup.bat" "FROM" "TO"
rem with mirtGUI's current directory as ours. It runs the engine that lies
rem beside this script (never a mirt found on the search path) in restore
rem mode, writes everything the engine and the copier print, then the
rem engine's exit status, to __output.txt here, and only then makes __flag1
rem from __flag0: its appearance ends mirtGUI's wait.
setlocal
rem Inside double quotes the characters & ^ ( ) and spaces stay part of one
rem argument each.
set "from=%~1"
set "to=%~2"
rem A trailing backslash ("D:\" from the folder picker) would escape the
rem closing quote for the engine's argument parser; doubled, it parses back
rem to one.
if "%from:~-1%"=="\" set "from=%from%\"
if "%to:~-1%"=="\" set "to=%to%\"
"%~dp0mirt.exe" "%from%" "%to%" restore >__output.txt 2>&1
rem The redirection first: a status digit before ">>" would name a handle.
>>__output.txt echo mirt exit status %ERRORLEVEL%
copy /y __flag0 __flag1 >nul
if not exist __flag1 (>__flag1 echo end of run)
