# cmake -DIN=<file> -DOUT=<file> -P crlf.cmake: the text of IN with CR LF line ends, as Windows' editors want it.
file(READ ${IN} _text)
string(REPLACE "\r\n" "\n" _text "${_text}")
string(REPLACE "\n" "\r\n" _text "${_text}")
file(WRITE ${OUT} "${_text}")
