     2.11           METEOROLOGICAL DATA                     RINEX VERSION / TYPE
    10    PR    TD    HR    ZW    ZD    ZT    WD    WS    RI# / TYPES OF OBSERV
          HI                                                # / TYPES OF OBSERV
                                                            END OF HEADER
 10  7  1  0  0  0  987.1   10.6   89.5    0.1    2.3    2.4  180.0    2.5
       0.0   12.0
