#!/usr/bin/env python3
"""Include graph between units (a unit = header + source of the same stem)
of the given src/ folders; prints every cycle (strongly connected component
of more than one unit, or a unit that includes itself) and the edge count.
Usage: tools/include_cycles.py SRC_ROOT folder...
  e.g. tools/include_cycles.py src batch batch/export batch/report batch/replications batch/studies sim theory textbook stats"""
import os, re, sys
root, folders = sys.argv[1], sys.argv[2:]
inc = re.compile(r'^\s*#\s*include\s+"([^"]+)"')
units, edges = set(), {}
for f in folders:
    for name in os.listdir(os.path.join(root, f)):
        stem, ext = os.path.splitext(name)
        if ext not in ('.h', '.cpp'): continue
        u = f + '/' + stem
        units.add(u)
        for line in open(os.path.join(root, f, name), encoding='utf-8', errors='replace'):
            m = inc.match(line)
            if m:
                t = os.path.splitext(m.group(1))[0]
                if t != u and any(t.startswith(x + '/') and '/' not in t[len(x)+1:] for x in folders):
                    edges.setdefault(u, set()).add(t)
# Tarjan's strongly connected components.
index, low, stack, on, sccs, n = {}, {}, [], set(), [], [0]
def visit(v):
    index[v] = low[v] = n[0]; n[0] += 1; stack.append(v); on.add(v)
    for w in edges.get(v, ()):
        if w not in index: visit(w); low[v] = min(low[v], low[w])
        elif w in on: low[v] = min(low[v], index[w])
    if low[v] == index[v]:
        c = []
        while True:
            w = stack.pop(); on.discard(w); c.append(w)
            if w == v: break
        sccs.append(c)
sys.setrecursionlimit(10000)
for u in sorted(units):
    if u not in index: visit(u)
cycles = [sorted(c) for c in sccs if len(c) > 1]
print(f"{len(units)} units, {sum(len(e) for e in edges.values())} includes between them, {len(cycles)} cycles")
for c in cycles: print("  cycle:", " <-> ".join(c))
cross = {}
for u, ts in edges.items():
    for t in ts:
        a, b = u.split('/')[0], t.split('/')[0]
        if a != b: cross.setdefault((a, b), []).append(f"{u} -> {t}")
for (a, b), es in sorted(cross.items()): print(f"  {a} -> {b}: {len(es)}")
sys.exit(1 if cycles else 0)
