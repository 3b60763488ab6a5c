#!/usr/bin/python3
"""What a mail reader makes of a message: its headers decoded, its body and its attachments.

As a program: reads the message from the file named by the first argument and prints the summary as JSON.
The SMTP server of the tests imports summary() to keep one beside each message it takes.
"""
import base64
import email
import email.policy
import json
import sys


def summary(content: bytes) -> dict:
    message = email.message_from_bytes(content, policy=email.policy.default)
    headers = {name.lower(): str(value) for name, value in message.items()}
    body = message.get_body(preferencelist=('html', 'plain'))
    attachments = [{'name': part.get_filename() or '',
                    'type': part.get_content_type(),
                    'content': base64.b64encode(part.get_payload(decode=True) or b'').decode('ascii')}
                   for part in message.iter_attachments()]
    return {'headers': headers,
            'bodyType': body.get_content_type() if body is not None else '',
            'body': body.get_content() if body is not None else '',
            'attachments': attachments,
            'defects': [type(defect).__name__ for defect in message.defects]}


if __name__ == '__main__':
    with open(sys.argv[1], 'rb') as file:
        print(json.dumps(summary(file.read())))
