import sys
sys.path.insert(0,__import__('os').path.dirname(__import__('os').path.abspath(__file__)))
from lib import *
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
