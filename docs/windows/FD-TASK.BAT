@echo off
rem The batch loop of one FD task on Windows: waits for the next event,
rem semaphore or key with tarvik and branches on its errorlevel.
rem
rem   FD-TASK.BAT TASK
rem
rem Set FD to the FD directory below (no blank before the line end: it
rem would be part of the value). tarvik reads TARVIK.CFG beside tarvik.exe;
rem for a task of its own, copy tarvik.exe to TASK1.EXE (settings TASK1.CFG)
rem and set TARVIK to it. Put the task's own work into the branches below.
rem FD_PAUSE is the pause in seconds after a failed start (30 if not set).
setlocal
if "%~1"=="" (
    echo usage: FD-TASK.BAT TASK
    exit /b 2
)
set TASK=%~1
if not defined FD set FD=C:\FD
if not defined TARVIK set TARVIK=%~dp0tarvik.exe
if not defined FD_PAUSE set FD_PAUSE=30
set FAILURES=0

:wait
"%TARVIK%"
rem "if errorlevel N" holds for N and above: the highest first.
if errorlevel 41 goto other
if errorlevel 40 goto mail
if errorlevel 11 goto other
if errorlevel 10 goto quit
if errorlevel 3 goto other
if errorlevel 1 goto failed
goto other

:mail
echo task %TASK%: mail run
rem e.g. call C:\FD\SENDMAIL.BAT
goto done

:other
echo task %TASK%: errorlevel %ERRORLEVEL%, nothing to do
goto done

:failed
rem Start-up failed (the reason is on the screen above), or the event file
rem was held when the event fired: try again after a pause, and stop when
rem it keeps failing.
set /a FAILURES+=1
if %FAILURES% geq 10 (
    echo task %TASK%: tarvik keeps failing
    exit /b 1
)
rem ping waits a second between its echoes: a pause that needs neither a
rem console nor timeout.exe (which refuses input that is not a console, as
rem under a service wrapper). With the default, ping -n 31 127.0.0.1.
set /a PINGS=FD_PAUSE+1
ping -n %PINGS% 127.0.0.1 >nul
goto wait

:done
set FAILURES=0
goto wait

:quit
echo task %TASK%: operator quit (Alt-Q)
exit /b 0
