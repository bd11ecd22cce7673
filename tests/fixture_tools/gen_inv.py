import random,sys
sys.path.insert(0,__import__('os').path.dirname(__import__('os').path.abspath(__file__)))
from lib import *
from gen_fmt_helpers import *
for seed in range(1,20000):
    rng=random.Random(seed)
    X=bal(120,rng); S=X[10:30]; X=X[:80]+rc(S)+X[100:]
    rX=rc(X); L=len(X)
    if not (ext_ok(rX[:L-100][::-1],X[:10][::-1]) and ext_ok(rX[L-80:],X[30:])): continue
    bad=False
    for si,g,j in hits2(rX,X):
        if not g < L-j: continue
        if j-g==10-(L-100): continue
        bad=True
    for si,g,j in hits2(X,X):
        if g<j-16: bad=True
    if bad: continue
    print('invrep seed',seed); break
else: raise SystemExit('none')
wfa(__import__('os').environ.get('FIXTURE_OUT','/tmp/vrim_fixtures/')+'invrep.fa',[('hairpin',X)])
