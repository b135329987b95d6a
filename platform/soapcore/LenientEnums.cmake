# Run with -DFILE=<generated C.cpp>: a decimal enumeration text outside the
# table is refused only in strict mode, as the support contracts read them.
file(READ ${FILE} text)
string(REGEX REPLACE
  "soap_s2int\\(soap, s, &n\\) \\|\\| n < (-?[0-9]+) \\|\\| n > (-?[0-9]+)\\)"
  "soap_s2int(soap, s, &n) || ((soap->mode & SOAP_XML_STRICT) && (n < \\1 || n > \\2)))"
  text "${text}")
file(WRITE ${FILE} "${text}")
