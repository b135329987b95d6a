#!/bin/sh
# Six control points: WGS 84 latitude, longitude, height (network), and the
# same points on a local datum on the international ellipsoid, made with
# PROJ's exact coordinate-frame Helmert: WGS 84 = T + (1 + s) R X_local.
HELMERT="+proj=helmert +exact +convention=coordinate_frame +x=23.5 +y=-41.2 +z=67.8 +rx=1.5 +ry=-2.25 +rz=3.1 +s=5"
cat > network.txt <<PTS
10.0 50.0 120.0
10.02 50.01 135.5
10.05 49.98 98.25
9.97 50.03 150.0
10.01 49.96 110.75
9.99 50.05 142.0
PTS
# lon lat h -> WGS 84 X Y Z -> local X Y Z -> local lon lat h
cct -d 10 +proj=cart +ellps=WGS84 < network.txt | cct -d 6 -I $HELMERT | cct -d 12 -I +proj=cart +ellps=intl > reference.txt
cct -d 6 +proj=cart +ellps=WGS84 < network.txt > network_xyz.txt
cct -d 10 +proj=cart +ellps=WGS84 < network.txt | cct -d 6 -I $HELMERT > reference_xyz.txt
