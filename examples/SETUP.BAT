@ECHO OFF
REM Subject: setting up the office PC
COPY A:*.* C:\OFFICE
ECHO Done.
