#!/bin/bash
# The layers point down: a folder includes only headers of its own layer and
# of the layers below it, and a layer's archive takes symbols only from the
# archives below it. Usage: check_layers.sh SOURCE_DIR BUILD_DIR NM
set -u
src=$1 build=$2 nm=$3
order=(resources os core settings engine ui app)
fail=0

rank() { local i; for i in "${!order[@]}"; do [ "${order[$i]}" = "$1" ] && { echo "$i"; return; }; done; echo -1; }

# Headers: #include "layer/..." from a file of a lower layer.
for layer in "${order[@]}"; do
  r=$(rank "$layer")
  while IFS= read -r hit; do
    file=${hit%%:*}
    inc=$(sed -n 's/.*#include "\([a-z]*\)\/.*/\1/p' <<<"${hit#*:}")
    ir=$(rank "$inc")
    if [ "$ir" -gt "$r" ]; then
      echo "layering: ${file#$src/} ($layer) includes a header of $inc: ${hit#*:}"
      fail=1
    fi
  done < <(grep -rnE '^\s*#\s*include "[a-z]+/' "$src/$layer" --include='*.cpp' --include='*.h' --include='*.inc' 2>/dev/null \
           | sed 's/^\([^:]*\):[0-9]*:/\1:/')
done

# Symbols: what each archive needs that a higher archive defines.
declare -A defined
for layer in os core settings engine ui app; do
  lib=$build/libsv_$layer.a
  [ -f "$lib" ] || { echo "layering: $lib missing"; exit 1; }
  "$nm" --defined-only "$lib" 2>/dev/null | awk 'NF>=3 && $2 ~ /[TDBRVWu]/ {print $3}' | sort -u >"$build/layer_defined_$layer.txt"
  "$nm" --undefined-only "$lib" 2>/dev/null | awk '{print $NF}' | sort -u >"$build/layer_undefined_$layer.txt"
done
for low in os core settings engine ui; do
  lr=$(rank "$low")
  for high in core settings engine ui app; do
    [ "$(rank "$high")" -gt "$lr" ] || continue
    ups=$(comm -12 "$build/layer_undefined_$low.txt" "$build/layer_defined_$high.txt" \
          | grep -vE '^_?_ZT[IVS]|^_?_ZNK?St|^__imp_|^_{2,}[^Z]')
    if [ -n "$ups" ]; then
      echo "layering: $low takes symbols of $high:"
      sed 's/^/    /' <<<"$ups" | head -20
      fail=1
    fi
  done
done
[ $fail = 0 ] && echo "layering: every layer uses only the layers below it"
exit $fail
