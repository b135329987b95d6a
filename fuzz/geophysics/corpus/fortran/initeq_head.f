      BLOCK DATA INITEQ
      IMPLICIT DOUBLE PRECISION (A-H, O-Z)
      IMPLICIT INTEGER*4 (I-N)
      parameter (NDLOC = 2195)
      COMMON /QPARM/ STRIKE(NDLOC), HL(NDLOC), EQLAT(NDLOC),
     *   EQLON(NDLOC), SSLIP(NDLOC), DSLIP(NDLOC), DIP(NDLOC),
     *   DEPTH(NDLOC), WIDTH(NDLOC), EQLATR(50), EQLONR(50),
     *   EQRAD(50), ITEQK(50), NLOC(50), NFP(50), NUMEQ 

      DATA EQLATR(  1)  /0.5712986241E+00/
     *   EQLONR(  1)  /0.2015855286E+01/
     *   EQRAD(  1)   /0.2000000000E+06/
     *   ITEQK(  1)   /    42865920/
     *   NLOC(  1)    /   1/
     *   NFP(  1)     /   5/
      DATA STRIKE(   1) /0.2495820830E+01/
     *    HL(   1) /0.1100000000E+05/
     *    EQLAT(   1) /0.5685458908E+00/
     *    EQLON(   1) /0.2011428957E+01/
     *    SSLIP(   1) /0.2610000000E+01/
     *    DSLIP(   1) /0.6300000000E-01/
     *    DIP(   1) /0.1308996939E+01/
     *    DEPTH(   1) /0.0000000000E+00/
     *    WIDTH(   1) /0.1000000000E+05/
      DATA STRIKE(   2) /0.2495820830E+01/
     *    HL(   2) /0.4000000000E+04/
     *    EQLAT(   2) /0.5704317190E+00/
     *    EQLON(   2) /0.2013106392E+01/
     *    SSLIP(   2) /0.4331000000E+01/
     *    DSLIP(   2) /0.2535000000E+01/
     *    DIP(   2) /0.1308996939E+01/
     *    DEPTH(   2) /0.0000000000E+00/
     *    WIDTH(   2) /0.1000000000E+05/
      DATA STRIKE(   3) /0.2495820830E+01/
     *    HL(   3) /0.4000000000E+04/
     *    EQLAT(   3) /0.5714886904E+00/
     *    EQLON(   3) /0.2014003317E+01/
     *    SSLIP(   3) /0.1323000000E+01/
     *    DSLIP(   3) /-.1008000000E+01/
     *    DIP(   3) /0.1308996939E+01/
     *    DEPTH(   3) /0.0000000000E+00/
     *    WIDTH(   3) /0.1000000000E+05/
      DATA STRIKE(   4) /0.2495820830E+01/
     *    HL(   4) /0.1000000000E+05/
     *    EQLAT(   4) /0.5731999857E+00/
