# Independent reference values for the troposphere table test.
from math import *
T0C,P,RH,H,LAT,DOY=15.0,1013.25,50.0,0.0,45.0,182
T=T0C+273.15
els=[90,30,10,5]
def marini(s,a,b,c): return (1+a/(1+b/(1+c)))/(s+a/(s+b/(s+c)))
# Niell 1996 table 3
HA=[[1.2769934e-3,1.2683230e-3,1.2465397e-3,1.2196049e-3,1.2045996e-3],[2.9153695e-3,2.9152299e-3,2.9288445e-3,2.9022565e-3,2.9024912e-3],[62.610505e-3,62.837393e-3,63.721774e-3,63.824265e-3,64.258455e-3]]
HM=[[0,1.2709626e-5,2.6523662e-5,3.4000452e-5,4.1202191e-5],[0,2.1414979e-5,3.0160779e-5,7.2562722e-5,11.723375e-5],[0,9.0128400e-5,4.3497037e-5,84.795348e-5,170.37206e-5]]
W=[[5.8021897e-4,5.6794847e-4,5.8118019e-4,5.9727542e-4,6.1641693e-4],[1.4275268e-3,1.5138625e-3,1.4572752e-3,1.5007428e-3,1.7599082e-3],[4.3472961e-2,4.6729510e-2,4.3908931e-2,4.4626982e-2,5.4736038e-2]]
lats=[15,30,45,60,75]
def interp(tab,lat):
    l=abs(lat)
    if l<=15: return tab[0]
    if l>=75: return tab[4]
    for i in range(4):
        if lats[i]<=l<=lats[i+1]: return tab[i]+(tab[i+1]-tab[i])*(l-lats[i])/15
def nmf_h(el):
    s=sin(radians(el)); c=cos(2*pi*(DOY-28)/365.25)
    a,b,cc=[interp(HA[i],LAT)-interp(HM[i],LAT)*c for i in range(3)]
    return marini(s,a,b,cc)+(1/s-marini(s,2.53e-5,5.49e-3,1.14e-3))*H/1000
def nmf_w(el):
    s=sin(radians(el)); return marini(s,*[interp(W[i],LAT) for i in range(3)])
g=1-0.00266*cos(2*radians(LAT))-0.00028*H/1000
e_bar=6.11e-5*RH*10**(7.5*T0C/(T0C+237.3))
saas_d=0.0022768*P*((T-0.0045*H)/T)**(0.0341/0.0045)/g
saas_w=0.0022768*1000*e_bar*1255/T/g
out={}
out['SAAS']=[saas_d*nmf_h(e)+saas_w*nmf_w(e) for e in els]
nd=2.29951*exp(-0.000116*H)
out['NEIL']=[nd*nmf_h(e)+0.1*nmf_w(e) for e in els]
gm=lambda e: 1.001/sqrt(0.002001+sin(radians(e))**2)
out['GCAT']=[gm(e)*(nd+0.1) for e in els]
# MOPS DO-229 A.4.2.4
A=[[1013.25,299.65,26.31,6.30e-3,2.77],[1017.25,294.15,21.79,6.05e-3,3.15],[1015.75,283.15,11.66,5.58e-3,2.57],[1011.75,272.15,6.78,5.39e-3,1.81],[1013.00,263.65,4.11,4.53e-3,1.55]]
S=[[0,0,0,0,0],[-3.75,7.0,8.85,0.25e-3,0.33],[-2.25,11.0,7.24,0.32e-3,0.46],[-1.75,15.0,5.36,0.81e-3,0.74],[-0.5,14.5,3.39,0.62e-3,0.30]]
c=cos(2*pi*(DOY-28)/365.25)
par=[interp([A[k][i] for k in range(5)],LAT)-interp([S[k][i] for k in range(5)],LAT)*c for i in range(5)]
Pm,Tm,em,bm,lm=par
k1,k2p,Rd,gmm,g0=77.604,382000,287.054,9.784,9.80665
zh0=1e-6*k1*Rd*Pm/gmm; zw0=1e-6*k2p*Rd/(gmm*(lm+1)-bm*Rd)*em/Tm
zh=zh0*(1-bm*H/Tm)**(g0/(Rd*bm)); zw=zw0*(1-bm*H/Tm)**((lm+1)*g0/(Rd*bm)-1)
out['MOPS']=[gm(e)*(zh+zw) for e in els]
# UNB3: same DO-229 weather (day 28 phase both hemispheres), gm with latitude, Niell mapping
gmu=9.784*(1-0.00266*cos(2*radians(LAT))-2.8e-7*H)
zhu=1e-6*k1*Rd*Pm/gmu*(1-bm*H/Tm)**(g0/(Rd*bm)); zwu=1e-6*k2p*Rd/(gmu*(lm+1)-bm*Rd)*em/Tm*(1-bm*H/Tm)**((lm+1)*g0/(Rd*bm)-1)
out['NWBR']=[zhu*nmf_h(e)+zwu*nmf_w(e) for e in els]
# Simple
d=2.343*(P/1013.25)*(T-3.96)/T; w=8.952/T**2*RH*exp(-37.2465+0.213166*T-0.000256908*T*T)
cd=1+22.347*(T-3.96)/6378137; cw=1+1800/6378137
mp=lambda e,C: 1/sqrt(1-(cos(radians(e))/C)**2)
out['SMPL']=[d*mp(e,cd)+w*mp(e,cw) for e in els]
# Goad and Goodman (modified Hopfield)
tks=300/T; ee=2.409e9*RH*tks**4*exp(-22.64*tks)
drd=7.7624e-5*P/T; wtd=(371900/T-12.92)*1e-6*ee/T
hd=0.011385*P/drd; hw=(0.011385/wtd)*(1255/T+0.5)*ee
def hop(el,h):
    R=6378137; ce=cos(radians(el)); se=sin(radians(el)); a=-se/h; b=-ce*ce/(2*R*h)
    rn=sqrt((R+h)**2-R*R*ce*ce)-R*se
    Al=[1,4*a,6*a*a+4*b,4*a*(a*a+3*b),a**4+12*a*a*b+6*b*b,4*a*b*(a*a+3*b),b*b*(6*a*a+4*b),4*a*b**3,b**4]
    return sum(Al[n-1]/n*rn**n for n in range(1,10))
out['GDGN']=[drd*hop(e,hd)+wtd*hop(e,hw) for e in els]
# Bernese
def brn(el):
    hk=min(max(H/1000,0),5); Bt=[1.156,1.006,0.874,0.757,0.654,0.563]; i=min(int(hk),4); B=Bt[i]+(Bt[i+1]-Bt[i])*(hk-i)
    z=pi/2-radians(el); ew=exp(-37.2465+0.213166*T-0.000256908*T*T)*RH/100
    return 0.002277/cos(z)*(P+(1225/T+0.05)*ew-B*tan(z)**2)
out['BRNS']=[brn(e) for e in els]
# ray integral through a quartic refractivity profile, by numerical quadrature
def ray(el,htop,n0):
    R=6378.137; r0=R+H/1000; rt=R+htop; s=sin(radians(el)); c2=1-s*s
    L=sqrt(rt*rt-r0*r0*c2)-r0*s
    N=20000; tot=0
    for k in range(N):
        u=(k+0.5)/N*L; r=sqrt(r0*r0+u*u+2*r0*u*s); hh=r-R
        tot+=n0*((htop-hh)/htop)**4*(L/N) if hh<htop else 0
    return tot*1000
nw=(0.3719/T-1.292e-5)/T; ev=0.0611*RH*10**(7.5*(T-273.15)/T); htw=(1255/T+0.05)*1.1385e-5/nw
out['VORN']=[ray(e,0.14666855611666494899*T,7.7624e-5*P/T)+ray(e,htw,nw*ev) for e in els]
for k,v in out.items(): print('{"%s", {%s}},'%(k,", ".join("%.4f"%x for x in v)))
