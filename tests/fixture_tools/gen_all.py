import random,sys
sys.path.insert(0,__import__('os').path.dirname(__import__('os').path.abspath(__file__)))
from lib import *
from gen_fmt_helpers import *
out=__import__('os').environ.get('FIXTURE_OUT','/tmp/vrim_fixtures/')
import os; os.makedirs(out,exist_ok=True)
# --- format fixture
for seed in range(1,2000):
    rng=random.Random(seed)
    A=bal(100,rng); B=comp_bal(25,20,20,25,rng)
    F1=bal(5,rng);F2=bal(15,rng);F3=bal(10,rng)
    ra=rc(A)
    mid=list(B[20:50]); c=mid[15]; mid[15]={'A':'C','C':'A','G':'T','T':'G'}[c]
    R=F1+ra[10:30]+F2+''.join(mid)+F3
    if not (ext_ok(ra[:10][::-1],R[:5][::-1]) and ext_ok(ra[30:],R[25:]) and ext_ok(B[:20][::-1],R[:40][::-1]) and ext_ok(B[50:],R[70:])): continue
    bad=False
    for nm,x in (('A',A),('rA',ra),('B',B),('rB',rc(B))):
        for si,g,j in hits(x,R):
            if nm=='rA' and j-g==-5: continue
            if nm=='B' and j-g==20: continue
            bad=True
    if bad: continue
    cnt={b:R.count(b) for b in 'ACGT'}
    if cnt['A']+cnt['T']!=42: continue
    print('fmt seed',seed,cnt); break
wfa(out+'fmt_first.fa',[('chunkA first test chunk',A),('chunkB',B)])
wfa(out+'fmt_second.fa',[('target',R)])
print('A',A);print('B',B);print('R',R)
# --- files without any seed hit against the format fixture
rng=random.Random(7)
while True:
    N=bal(60,rng)
    if nohits([A,B],[N]) and nohits([N],[R]): break
wfa(out+'nohit.fa',[('lonely',N)])
while True:
    C11=[bal(20,rng) for _ in range(12)]
    if nohits(C11,[R]) and all(nohits([C11[i]],[C11[j]]) for i in range(12) for j in range(12) if i<j) and nohits(C11,[A,B]): break
wfa(out+'chunks11.fa',[('c%d'%(i+1),s) for i,s in enumerate(C11[:11])])
wfa(out+'chunks10.fa',[('c%d'%(i+1),s) for i,s in enumerate(C11[:10])])
while True:
    O12=[bal(20,rng) for _ in range(12)]
    if nohits(C11[:11],O12): break
wfa(out+'other12.fa',[('o%d'%(i+1),s) for i,s in enumerate(O12)])
wfa(out+'tiny11.fa',[('tiny',bal(11,rng))])
while True:
    s5=bal(5,rng); s40=bal(40,rng)
    if nohits([s40],[R]) and nohits([A,B],[s40]) and nohits([s40],[s40[::-1]]) : break
wfa(out+'smallchunk.fa',[('five',s5),('forty',s40)])
# --- pieces: second file of short chunks cut from chunkA
for seed in range(1,2000):
    rng=random.Random(seed)
    f1=bal(10,rng); f2=bal(10,rng); f3=bal(8,rng); f4=bal(6,rng); f5=bal(6,rng)
    p1=f1+A[30:50]; p2=A[50:70]+f2; p3=f3; p4=f4+ra[0:25]+f5
    if not (ext_ok(A[:30][::-1],f1[::-1]) and ext_ok(A[70:],f2) and ext_ok(ra[25:],f5)): continue
    bad=False
    for nm,x in (('A',A),('rA',ra),('B',B),('rB',rc(B))):
        for ci,y in enumerate((p1,p2,p3,p4)):
            for si,g,j in hits(x,y):
                if nm=='A' and ci==0 and j-g==-20: continue
                if nm=='A' and ci==1 and j-g==-50: continue
                if nm=='rA' and ci==3 and j-g==6: continue
                bad=True
    if bad: continue
    print('pieces seed',seed); break
wfa(out+'pieces.fa',[('p1',p1),('p2',p2),('p3',p3),('p4',p4)])
# --- inverted repeat and palindrome in one chunk
for seed in range(1,5000):
    rng=random.Random(seed)
    X=bal(120,rng); S=X[10:30]; h=X[40:50]; X=X[:40]+h+rc(h)+X[60:80]+rc(S)+X[100:]
    Y=list(X)
    assert X[40:60]==rc(X[40:60]) and X[80:100]==rc(X[10:30])
    rX=rc(X); L=len(X)
    # reverse MA: first (rc) [L-100, L-80) = S  vs forward [10,30)
    if not (ext_ok(rX[:L-100][::-1],X[:10][::-1]) and ext_ok(rX[L-80:],X[30:])): continue
    bad=False
    for si,g,j in hits(rX,X):
        # pair bound of the reverse self scan: listed end g < L - j
        if not g < L-j: continue
        if j-g+L==10-(L-100)+L and 12<=j<=30: continue
        bad=True
    for si,g,j in hits(X,X):
        if g<j-16: bad=True
    if bad: continue
    print('invrep seed',seed); break
wfa(out+'invrep.fa',[('hairpin',X)])
for seed in range(1,5000):
    rng=random.Random(seed)
    X=bal(100,rng); h=X[40:50]; X=X[:40]+h+rc(h)+X[60:]
    rX=rc(X);L=len(X)
    if any(g < L-j for si,g,j in hits(rX,X)): continue
    if any(g<j-16 for si,g,j in hits(X,X)): continue
    # the palindrome's own windows would pair with themselves if the bound were missing
    print('palin seed',seed, 'self pairs without the bound:', sum(1 for si,g,j in hits(rX,X) if g==L-(j-len(SEEDS[si])))); break
wfa(out+'palin.fa',[('palindrome',X)])
