import random
COMP={'A':'T','C':'G','G':'C','T':'A'}
def rc(s): return ''.join(COMP[c] for c in reversed(s))
def bal(n, rng):
    l=list(('ACGT'*(n//4+1))[:n]); rng.shuffle(l); return ''.join(l)
def sc(a,b):
    if a==b: return 5
    if {a,b} in ({'A','G'},{'C','T'}): return -3
    return -4
GO,GE=-16,-4
NEG=-10**9
def affine_prefix_best(x,y,floor,both_consumed):
    """best score over the cells of a global-from-origin alignment of prefixes of x and y
    (affine gaps), starting from floor; with both_consumed only cells that consumed letters
    of both sequences count"""
    n,m=len(x),len(y)
    H=[[NEG]*(m+1) for _ in range(n+1)];E=[[NEG]*(m+1) for _ in range(n+1)];F=[[NEG]*(m+1) for _ in range(n+1)]
    H[0][0]=0;best=floor
    for i in range(n+1):
        for j in range(m+1):
            if i==0 and j==0: continue
            if i>0: E[i][j]=max(H[i-1][j]+GO, E[i-1][j]+GE)
            if j>0: F[i][j]=max(H[i][j-1]+GO, F[i][j-1]+GE)
            h=max(E[i][j],F[i][j])
            if i>0 and j>0: h=max(h,H[i-1][j-1]+sc(x[i-1],y[j-1]))
            H[i][j]=h
            if not both_consumed or (i>0 and j>0): best=max(best,h)
    return best
def best_ext(x,y):
    """best score of a global-from-origin alignment of prefixes of x,y (affine gaps); 0 for empty"""
    return affine_prefix_best(x,y,0,True)
def best_ext2(x,y):
    """best over every cell but the origin; NEG when either sequence is empty"""
    if not x or not y: return NEG
    return affine_prefix_best(x,y,NEG,False)
def ext_ok(x,y):
    """no extension from this anchor scores above 0"""
    return best_ext2(x,y)<0
def sw(x,y):
    n,m=len(x),len(y);best=0;arg=None
    H=[[0]*(m+1) for _ in range(n+1)];E=[[NEG]*(m+1) for _ in range(n+1)];F=[[NEG]*(m+1) for _ in range(n+1)]
    for i in range(1,n+1):
        for j in range(1,m+1):
            E[i][j]=max(H[i-1][j]+GO,E[i-1][j]+GE);F[i][j]=max(H[i][j-1]+GO,F[i][j-1]+GE)
            H[i][j]=max(0,E[i][j],F[i][j],H[i-1][j-1]+sc(x[i-1],y[j-1]))
            if H[i][j]>best: best=H[i][j];arg=(i,j)
    return best,arg,H
SEEDS=["###-#@-##@##","###--#-#--#-###"]
def key(w,s):
    k=0
    for c,p in zip(w,s):
        v='ACGT'.index(c)
        if p=='#': k=k*4+v
        elif p=='@': k=k*2+(v&1)
    return k
def hits(x,y):
    """list of (seed, end_x, end_y) window pairs with equal keys (all pairs)"""
    out=[]
    for si,s in enumerate(SEEDS):
        L=len(s)
        kx={}
        for i in range(len(x)-L+1): kx.setdefault(key(x[i:i+L],s),[]).append(i+L)
        for j in range(len(y)-L+1):
            for g in kx.get(key(y[j:j+L],s),[]): out.append((si,g,j+L))
    return out
PAIRS=[set('AC'),set('AG'),set('CG'),set('AT'),set('CT'),set('GT')]
CLS={'A':0,'G':0,'C':1,'T':1}
def excluded(w,s):
    for P in PAIRS:
        cl={CLS[x] for x in P}
        if all((p=='#' and c in P) or (p=='@' and CLS[c] in cl) or p=='-' for c,p in zip(w,s)): return True
    return False
def hits2(x,y):
    out=[]
    for si,s in enumerate(SEEDS):
        L=len(s); kx={}
        for i in range(len(x)-L+1):
            if excluded(x[i:i+L],s): continue
            kx.setdefault(key(x[i:i+L],s),[]).append(i+L)
        for j in range(len(y)-L+1):
            for g in kx.get(key(y[j:j+L],s),[]): out.append((si,g,j+L))
    return out
def rdfa(fn):
    recs=[]
    for l in open(fn):
        l=l.strip()
        if l.startswith('>'): recs.append([l[1:],''])
        elif l: recs[-1][1]+=l
    return recs
