#!/usr/bin/python3
"""Stands in for the practice's mail client program: mail_client.py REQUEST.

Reads the request file (lines of a key, "=" and a value, CR LF; the body last, to the end of the file), and answers
in the result file beside it, the request's name with ".end", which it writes whole or not at all. What it answers
comes from "postlet.answer" in its current folder: that file's text as it stands, or no answer at all when the text
is "SILENT". Without the file it sends the mail over SMTP as the request says, trusting the certificates of the file
named in "postlet.ca", and answers "0", or "1" and the reason.

Last of all it keeps the request as it read it in "postlet.seen/", under its number and the request's name: a test
that waits for that file knows that the program is done.
"""
import email.message
import mimetypes
import os
import smtplib
import ssl
import sys

request_path = sys.argv[1]
with open(request_path, 'rb') as file:
    request = file.read()

head, _, body = request.decode('cp1252').partition('\r\nbody=')
values = {}
for line in head.split('\r\n'):
    if '=' in line:
        key, _, value = line.partition('=')
        values.setdefault(key, []).append(value)


def send():
    message = email.message.EmailMessage()
    message['From'] = values['from'][0]
    message['To'] = ', '.join(address.strip() for address in values.get('to', []))
    if 'cc' in values:
        message['Cc'] = values['cc'][0]
    message['Subject'] = values['subject'][0]
    message.set_content(body)
    for path in values.get('attachment', []):
        kind = mimetypes.guess_type(path)[0] or 'application/octet-stream'
        with open(path, 'rb') as attached:
            message.add_attachment(attached.read(), maintype=kind.split('/')[0], subtype=kind.split('/')[1],
                                   filename=os.path.basename(path))
    trusted = open('postlet.ca').read().strip() if os.path.exists('postlet.ca') else None
    with smtplib.SMTP(values['host'][0], int(values['port'][0]), timeout=30) as server:
        if values.get('enablessl') == ['true']:
            server.starttls(context=ssl.create_default_context(cafile=trusted))
        if values['user'][0]:
            server.login(values['user'][0], values['password'][0])
        recipients = [address.strip() for address in values.get('to', []) + values.get('cc', []) if address.strip()]
        server.send_message(message, to_addrs=recipients)


if os.path.exists('postlet.answer'):
    with open('postlet.answer', 'rb') as file:
        answer = file.read()
else:
    try:
        send()
        answer = b'0\r\n'
    except Exception as failure:  # the reason goes back to the program
        answer = b'1\r\n' + str(failure).encode() + b'\r\n'

if answer != b'SILENT':
    result = os.path.splitext(request_path)[0] + '.end'
    with open(result + '.tmp', 'wb') as file:
        file.write(answer)
    os.rename(result + '.tmp', result)

os.makedirs('postlet.seen', exist_ok=True)
with open('postlet.seen.tmp', 'wb') as file:
    file.write(request)
handled = len(os.listdir('postlet.seen')) + 1
os.rename('postlet.seen.tmp', os.path.join('postlet.seen', '%04d-%s' % (handled, os.path.basename(request_path))))
