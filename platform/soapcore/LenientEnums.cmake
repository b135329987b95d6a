# Run with -DFILE=<generated C.cpp> -DSTUB=<generated Stub.h>: a decimal
# enumeration text outside the table is refused only in strict mode, as the
# support contracts read them; the enumerations get int as their fixed
# underlying type, so such a value is a valid one.
file(READ ${FILE} text)
string(REGEX REPLACE
  "soap_s2int\\(soap, s, &n\\) \\|\\| n < (-?[0-9]+) \\|\\| n > (-?[0-9]+)\\)"
  "soap_s2int(soap, s, &n) || ((soap->mode & SOAP_XML_STRICT) && (n < \\1 || n > \\2)))"
  text "${text}")
file(WRITE ${FILE} "${text}")
file(READ ${STUB} text)
string(REGEX REPLACE "\nenum ([A-Za-z0-9_]+) {" "\nenum \\1 : int {" text "${text}")
file(WRITE ${STUB} "${text}")
