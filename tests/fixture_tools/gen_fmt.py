import random,sys
sys.path.insert(0,__import__('os').path.dirname(__import__('os').path.abspath(__file__)))
from lib import *
for seed in range(1,500):
    rng=random.Random(seed)
    A=bal(100,rng); B=bal(90,rng)
    F1=bal(5,rng);F2=bal(15,rng);F3=bal(10,rng)
    ra=rc(A)
    mid=list(B[20:50]); c=mid[15]; mid[15]={'A':'C','C':'A','G':'T','T':'G'}[c]  # transversion at B pos 35
    R=F1+ra[10:30]+F2+''.join(mid)+F3
    assert len(R)==80
    ok = ext_ok(ra[:10][::-1],R[:5][::-1]) and ext_ok(ra[30:],R[25:]) \
     and ext_ok(B[:20][::-1],R[:40][::-1]) and ext_ok(B[50:],R[70:])
    if not ok: continue
    # spurious hits: designed diagonals only
    bad=False
    for nm,x in (('A',A),('rA',ra),('B',B),('rB',rc(B))):
        for si,g,j in hits(x,R):
            if nm=='rA' and j-g==5-10 and 17<=j<=25: continue
            if nm=='B' and j-g==40-20 and 52<=j<=70: continue
            bad=True
    if bad: continue
    # base balance of R
    cnt={b:R.count(b) for b in 'ACGT'}
    if max(cnt.values())>22 or min(cnt.values())<18: continue
    print(seed,cnt); break
open(__import__('os').environ.get('FIXTURE_OUT','/tmp/vrim_fixtures/')+'fmt_first.fa','w').write('>chunkA first test chunk\n'+A[:60]+'\n'+A[60:]+'\n>chunkB\n'+B+'\n')
open(__import__('os').environ.get('FIXTURE_OUT','/tmp/vrim_fixtures/')+'fmt_second.fa','w').write('>target\n'+R+'\n')
print(A);print(B);print(R)
