import numpy as np
rng=np.random.default_rng(74)
n=12
N=5.5e6+rng.uniform(-800,800,n); E=500000+rng.uniform(-900,900,n); H=rng.uniform(80,400,n)
th=np.radians(130.0); k=1+12e-6; n0,e0=1234.5,-567.8
a,b,c=2.5e-5,-1.5e-5,47.25
noise=np.round(rng.normal(0,0.002,(n,3)),4)
LN=n0+k*(np.cos(th)*N-np.sin(th)*E)+noise[:,0]
LE=e0+k*(np.sin(th)*N+np.cos(th)*E)+noise[:,1]
U=H+a*N+b*E+c+noise[:,2]
A=np.zeros((2*n,4)); l=np.zeros(2*n)
A[0::2]=np.c_[np.ones(n),np.zeros(n),N,-E]; A[1::2]=np.c_[np.zeros(n),np.ones(n),E,N]
l[0::2]=LN; l[1::2]=LE
x=np.linalg.lstsq(A,l,rcond=None)[0]
B=np.c_[N,E,np.ones(n)]; y=np.linalg.lstsq(B,U-H,rcond=None)[0]
for i in range(n): print("    {%.17g, %.17g, %.17g, %.17g, %.17g, %.17g},"%(N[i],E[i],H[i],LN[i],LE[i],U[i]))
print("north %.17g east %.17g rot %.17g scale %.17g"%(x[0],x[1],np.arctan2(x[3],x[2]),np.hypot(x[2],x[3])-1))
print("a %.17g b %.17g c %.17g"%tuple(y))
# centred solution
cn,ce,ln,le=N.mean(),E.mean(),LN.mean(),LE.mean()
Ac=np.zeros((2*n,4)); lc=np.zeros(2*n)
Ac[0::2]=np.c_[np.ones(n),np.zeros(n),N-cn,-(E-ce)]; Ac[1::2]=np.c_[np.zeros(n),np.ones(n),E-ce,N-cn]
lc[0::2]=LN-ln; lc[1::2]=LE-le
xc=np.linalg.lstsq(Ac,lc,rcond=None)[0]
print("centred north %.17g east %.17g"%(ln+xc[0]-(xc[2]*cn-xc[3]*ce), le+xc[1]-(xc[3]*cn+xc[2]*ce)))
import fractions
from fractions import Fraction as F
# exact rational normal equations
Af=[[F(v) for v in row] for row in A]; lf=[F(v) for v in l]
M=[[sum(Af[k][i]*Af[k][j] for k in range(2*n)) for j in range(4)] for i in range(4)]
r=[sum(Af[k][i]*lf[k] for k in range(2*n)) for i in range(4)]
# gauss
for i in range(4):
    for j in range(i+1,4):
        f=M[j][i]/M[i][i]
        for c in range(4): M[j][c]-=f*M[i][c]
        r[j]-=f*r[i]
xs=[0]*4
for i in range(3,-1,-1):
    xs[i]=(r[i]-sum(M[i][c]*xs[c] for c in range(i+1,4)))/M[i][i]
print("exact north %.17g east %.17g"%(float(xs[0]),float(xs[1])))
print("centred rot %.17g scale %.17g"%(np.arctan2(xc[3],xc[2]),np.hypot(xc[2],xc[3])-1))
Bc=np.c_[N-cn,E-ce,np.ones(n)]; yc=np.linalg.lstsq(Bc,U-H,rcond=None)[0]
print("centred a %.17g b %.17g c %.17g"%(yc[0],yc[1],yc[2]-yc[0]*cn-yc[1]*ce))
