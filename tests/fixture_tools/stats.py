import math,sys
def counts(fn):
    s=''.join(l.strip() for l in open(fn) if not l.startswith('>')).upper()
    c=[s.count(x) for x in "ACGT"]; at=c[0]+c[3]; cg=c[1]+c[2]
    return [at,cg,cg,at], len(s)
def lamK(c1,c2):
    f1=[x/sum(c1) for x in c1]; f2=[x/sum(c2) for x in c2]
    S=[[5,-4,-3,-4],[-4,5,-4,-3],[-3,-4,5,-4],[-4,-3,-4,5]]
    p=[[f1[a]*f2[b] for b in range(4)] for a in range(4)]
    Lc=-2.772588722239781
    for a in range(4):
        for b in range(4):
            s=S[a][b]; pp=p[a][b]
            if a==b: S[a][b]=int(s*abs(math.log(pp+0.01)/Lc)+0.5)
            else: S[a][b]=int(s*abs(Lc/math.log(pp+0.01))-0.5)
    f=lambda x: sum(p[a][b]*math.exp(x*S[a][b]) for a in range(4) for b in range(4))
    lo,hi=0.0,1.0
    if f(1)<1:
        lo=1
        while True:
            hi=2*lo
            if not f(hi)<1: break
            lo=hi
    mid=None
    while hi-lo>1e-9:
        mid=(lo+hi)*0.5
        if f(mid)>1: hi=mid
        else: lo=mid
    lam=mid
    low=min(0,min(min(r) for r in S)); high=max(0,max(max(r) for r in S))
    L=20*(high-low)+21
    cur=[0.0]*L; nxt=[0.0]*L; cur[20*abs(low)]=1.0
    av=sum(p[a][b]*S[a][b]*math.exp(lam*S[a][b]) for a in range(4) for b in range(4))
    Sum=0.0
    for i in range(1,20):
        for c in range(abs(low),L-high):
            if cur[c]==0: continue
            for a in range(4):
                for b in range(4): nxt[c+S[a][b]]+=p[a][b]*cur[c]
        cur=[0.0]*L
        neg=sum(math.exp(lam*(c+20*low))*nxt[c] for c in range(20*abs(low)))
        pos=sum(nxt[c] for c in range(20*abs(low),L))
        Sum+=(neg+pos)/i
        cur,nxt=nxt,cur
    K=math.exp(-2*Sum)/(av*lam)*lam/(1-math.exp(-lam))
    return lam,K,S
def ev(lam,K,m,n,S): return n*(m*K)*math.exp(-(S*lam))
def bits(lam,K,S): return (S*lam-math.log(K))/0.6931471805599453
def thr(lam,K,m,n,E): return math.floor((math.log(n*(m*K))-math.log(E))*(1/lam))
if __name__=='__main__':
    c1,m=counts(sys.argv[1]); c2,n=counts(sys.argv[2] if len(sys.argv)>2 else sys.argv[1])
    lam,K,S=lamK(c1,c2); print('lambda %g K %g'%(lam,K),S,'m',m,'n',n, 'GC1 %2.2f GC2 %2.2f'%((c1[1]+c1[2])*100/sum(c1),(c2[1]+c2[2])*100/sum(c2)))
    for sc in sys.argv[3:]:
        sc=int(sc); print(sc,'%g'%ev(lam,K,m,n,sc),'%.2g'%ev(lam,K,m,n,sc),'%.2f %.3g %2g'%(bits(lam,K,sc),bits(lam,K,sc),bits(lam,K,sc)))
    print('thr',thr(lam,K,m,n,10))
