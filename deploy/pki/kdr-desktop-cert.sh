#!/usr/bin/env bash
# Enrols and revokes the site's desktops (docs/deployment.md, "A desktop's own identity").
#
#   kdr-desktop-cert.sh issue NAME [DAYS]   certificate and key for desktop NAME, signed by the
#                                           site's CA: desktops/NAME.pem and desktops/NAME.key
#   kdr-desktop-cert.sh revoke NAME|FILE    adds the certificate's serial to revoked.txt
#   kdr-desktop-cert.sh list                what was issued and what is revoked
#
# Everything is under $KDR_PKI (default /etc/kdr/pki), on the machine that keeps the CA:
# ca.pem and ca.key (the site's CA), issued.txt, revoked.txt, desktops/. Copy revoked.txt to
# /etc/kdr/revoked.txt on every application server with a tool that replaces the file whole
# (rsync, install); the servers read it again before their next connection.
set -euo pipefail
umask 077

pki=${KDR_PKI:-/etc/kdr/pki}
die() { echo "kdr-desktop-cert: $*" >&2; exit 1; }

[[ -r $pki/ca.pem && -r $pki/ca.key ]] || die "não há CA em $pki (ca.pem e ca.key); defina KDR_PKI."
mkdir -p "$pki/desktops"
touch "$pki/issued.txt" "$pki/revoked.txt"

# A desktop's name goes into file names and the certificate's subject: letters, digits, . _ -
check_name() {
  [[ $1 =~ ^[A-Za-z0-9][A-Za-z0-9._-]{0,62}$ ]] || die "nome de computador inválido: \"$1\" (use letras, dígitos, . _ -)"
}

# Replaces revoked.txt whole, so that no server ever reads it half-written.
add_revoked() {
  local line=$1 tmp
  tmp=$(mktemp "$pki/revoked.txt.XXXXXX")
  cat "$pki/revoked.txt" >"$tmp"
  printf '%s\n' "$line" >>"$tmp"
  chmod 644 "$tmp"
  mv -f "$tmp" "$pki/revoked.txt"
}

case ${1:-} in
issue)
  name=${2:-}; days=${3:-825}
  check_name "$name"
  [[ $days =~ ^[0-9]{1,5}$ ]] || die "validade inválida: \"$days\" (dias)"
  pem=$pki/desktops/$name.pem key=$pki/desktops/$name.key
  [[ ! -e $pem ]] || die "$name já tem certificado ($pem); revogue-o antes de emitir outro."
  ext=$(mktemp)
  trap 'rm -f "$ext" "$pki/desktops/$name.csr"' EXIT
  printf 'basicConstraints=critical,CA:FALSE\nkeyUsage=critical,digitalSignature\nextendedKeyUsage=clientAuth\n' >"$ext"
  openssl req -new -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes -keyout "$key" \
    -out "$pki/desktops/$name.csr" -subj "/CN=$name" 2>/dev/null
  # A random serial: two desktops never share one, whatever machine issued them.
  openssl x509 -req -in "$pki/desktops/$name.csr" -CA "$pki/ca.pem" -CAkey "$pki/ca.key" \
    -set_serial "0x$(openssl rand -hex 16)" -days "$days" -sha256 -extfile "$ext" -out "$pem" 2>/dev/null
  chmod 600 "$key"; chmod 644 "$pem"
  serial=$(openssl x509 -noout -serial -in "$pem")
  printf '%s %s %s\n' "$(date -u +%Y-%m-%dT%H:%M:%SZ)" "$serial" "$name" >>"$pki/issued.txt"
  echo "$pem"
  echo "$key"
  ;;
revoke)
  what=${2:-}
  [[ -n $what ]] || die "diga qual: revoke NOME ou revoke ARQUIVO.pem"
  if [[ -f $what ]]; then pem=$what; else check_name "$what"; pem=$pki/desktops/$what.pem; fi
  [[ -r $pem ]] || die "certificado não encontrado: $pem"
  serial=$(openssl x509 -noout -serial -in "$pem")
  subject=$(openssl x509 -noout -subject -nameopt multiline -in "$pem" | sed -n 's/^ *commonName *= *//p')
  if grep -qix "$serial\( .*\)\?" "$pki/revoked.txt"; then
    echo "$serial ($subject) já estava revogado"
  else
    add_revoked "$serial # $subject, $(date -u +%Y-%m-%dT%H:%M:%SZ)"
    echo "$serial ($subject) revogado; copie $pki/revoked.txt para /etc/kdr/revoked.txt dos servidores"
  fi
  ;;
list)
  echo "== emitidos ($pki/issued.txt)"; cat "$pki/issued.txt"
  echo "== revogados ($pki/revoked.txt)"; cat "$pki/revoked.txt"
  ;;
*)
  sed -n '2,12s/^# \{0,1\}//p' "$0" >&2
  exit 2
  ;;
esac
