import sys
sys.path.insert(0,__import__('os').path.dirname(__import__('os').path.abspath(__file__)))
from lib import *
def best_ext2(x,y):
    n,m=len(x),len(y)
    if n==0 or m==0: return NEG
    H=[[NEG]*(m+1) for _ in range(n+1)];E=[[NEG]*(m+1) for _ in range(n+1)];F=[[NEG]*(m+1) for _ in range(n+1)]
    H[0][0]=0;best=NEG
    for i in range(n+1):
        for j in range(m+1):
            if i==0 and j==0: continue
            if i>0: E[i][j]=max(H[i-1][j]+GO, E[i-1][j]+GE)
            if j>0: F[i][j]=max(H[i][j-1]+GO, F[i][j-1]+GE)
            h=max(E[i][j],F[i][j])
            if i>0 and j>0: h=max(h,H[i-1][j-1]+sc(x[i-1],y[j-1]))
            H[i][j]=h; best=max(best,h)
    return best
def ext_ok(x,y): return best_ext2(x,y)<0
def comp_bal(nA,nC,nG,nT,rng):
    l=list('A'*nA+'C'*nC+'G'*nG+'T'*nT); rng.shuffle(l); return ''.join(l)
def nohits(xs,ys):
    for x in xs:
        for y in ys:
            for X in (x,rc(x)):
                if hits(X,y): return False
    return True
def wfa(fn,recs):
    with open(fn,'w') as f:
        for n,s in recs:
            f.write('>'+n+'\n')
            for i in range(0,len(s),60): f.write(s[i:i+60]+'\n')
